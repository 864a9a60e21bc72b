import { describe, expect, it } from "vitest";
import schemaText from "../bridge/commandSchema.json?raw";
import { NATIVE_REFUSALS, nativeErrorText, shownError } from "../shared/lib/nativeRefusals";
import { UnreadableFileError } from "../shared/lib/textFile";
import type { Translate } from "../shared/lib/textKeys";
import { i18next } from ".";

const english = i18next.getFixedT("en") as Translate;
const chinese = i18next.getFixedT("zh") as Translate;

describe("native refusals in the page's language", () => {
  // The error texts as the native commands answer them.
  it.each([
    ["无效输入: 路径不是文件", "The path is not a file", "路径不是文件"],
    ["无效输入: 二进制文件无法预览", "Binary files cannot be previewed", "二进制文件无法预览"],
    [
      "文件已存在，未覆盖 (the file already exists and was not replaced)",
      "A file with this name already exists; nothing was written over it",
      "文件已存在，未覆盖",
    ],
    [
      "文件在读取后已被修改，未覆盖 (the file changed since it was read and was not replaced)",
      "The file changed after it was read; nothing was written over it",
      "文件在读取后已被修改，未覆盖",
    ],
    [
      "文件正被其他程序写入，未覆盖 (another program is writing the file; it was not replaced)",
      "Another program is writing the file; nothing was written over it",
      "文件正被其他程序写入，未覆盖",
    ],
    [
      "IO 错误: /p/目标资产/角色: No such file or directory (os error 2)",
      "I/O error: /p/目标资产/角色: No such file or directory (os error 2)",
      "IO 错误: /p/目标资产/角色: No such file or directory (os error 2)",
    ],
    [
      "打开文件失败: IO 错误: /p/a.md: Permission denied (os error 13)",
      "Could not open the file: I/O error: /p/a.md: Permission denied (os error 13)",
      "打开文件失败: IO 错误: /p/a.md: Permission denied (os error 13)",
    ],
    // A file where a folder belongs: the folder is named inside the project.
    [
      "无效输入: 文件夹的位置已被同名文件占用: 目标资产",
      "A file stands where a folder belongs: 目标资产",
      "文件夹的位置已被同名文件占用: 目标资产",
    ],
    // ... and where it stands in place of the folder a file goes into.
    ["无效输入: 目标路径不是目录: 目标资产", "The target path is not a folder: 目标资产", "目标路径不是目录: 目标资产"],
    // Inside a sentence of the page's own, and several in one text.
    [
      "保存 a.md 失败：无效输入: 路径不是文件\n无效输入: 文件过大，无法预览",
      "保存 a.md 失败：The path is not a file\nThe file is too large to preview",
      "保存 a.md 失败：路径不是文件\n文件过大，无法预览",
    ],
    // Refusals of a broken document, in a sentence of the page's own.
    ["无效输入: DOCX 文件无法打开", "The DOCX file cannot be opened", "DOCX 文件无法打开"],
    [
      "a.json 无法读取（无效输入: 文件不是 UTF-8 文本）",
      "a.json 无法读取（The file is not UTF-8 text）",
      "a.json 无法读取（文件不是 UTF-8 文本）",
    ],
    // One text inside another: the longer one is meant.
    ["无效输入: 项目路径不是已存在的目录", "The project path is not an existing folder", "项目路径不是已存在的目录"],
    // A refusal around a name, and one before a cause after a full-width colon.
    [
      "补镜头输出必须位于 补镜头 目录并使用 mp4 扩展名",
      "The supplementary shot's output must be in the folder 补镜头 and have the .mp4 extension",
      "补镜头输出必须位于 补镜头 目录并使用 mp4 扩展名",
    ],
    [
      "创建录屏保存目录失败：Permission denied",
      "Could not create the folder for recordings: Permission denied",
      "创建录屏保存目录失败：Permission denied",
    ],
    [
      "启用开机自启失败: IO 错误: /h/.config/autostart: Permission denied (os error 13)",
      "Could not turn on starting with the system: I/O error: /h/.config/autostart: Permission denied (os error 13)",
      "启用开机自启失败: IO 错误: /h/.config/autostart: Permission denied (os error 13)",
    ],
    // Names written inside a refusal are kept where the page's text puts them.
    [
      "pending 消息 req-1 只有 queued 状态可编辑或取消",
      "Queued message req-1 can only be edited or cancelled while it is waiting",
      "pending 消息 req-1 只有 queued 状态可编辑或取消",
    ],
    [
      "数据库版本 9 高于当前支持版本 7",
      "The database version 9 is newer than the supported version 7",
      "数据库版本 9 高于当前支持版本 7",
    ],
    [
      "网络请求异常: 收到的请求无效: totalMs 不是非负整数",
      "The network request failed: The request received is not valid: totalMs is not a whole number from 0 up",
      "网络请求异常: 收到的请求无效: totalMs 不是非负整数",
    ],
    [
      "请求子进程被信号 9 (SIGKILL) 结束",
      "The request process was ended by signal 9 (SIGKILL)",
      "请求子进程被信号 9 (SIGKILL) 结束",
    ],
    ["下载 FFmpeg 失败: HTTP 404", "Downloading FFmpeg failed: HTTP 404", "下载 FFmpeg 失败: HTTP 404"],
    [
      "下载的 Node 校验失败: SHA-256 应为 ab12，实际为 cd34",
      "The download of Node failed its check: SHA-256 should be ab12 but is cd34",
      "下载的 Node 校验失败: SHA-256 应为 ab12，实际为 cd34",
    ],
    [
      "下载的 Codex 包缺少可执行 codex-x86_64",
      "The downloaded Codex package lacks the program codex-x86_64",
      "下载的 Codex 包缺少可执行 codex-x86_64",
    ],
    // A turn's error as the agent's side words it.
    ["大模型报错：stream disconnected", "Model error: stream disconnected", "大模型报错：stream disconnected"],
    [
      "Codex app-server stdout 已关闭，exit_status=exit code: 1，stderr_tail=empty",
      "The output of codex app-server closed, exit_status=exit code: 1, stderr_tail=empty",
      "Codex app-server stdout 已关闭，exit_status=exit code: 1，stderr_tail=empty",
    ],
    // The updater's refusals, in English on the native side, with their cause.
    ["invalid value for `version`: 1.3", "The value of `version` is not valid: 1.3", "`version` 的值无效: 1.3"],
    // A kind word before a text the page does not know is named; the text stays.
    ["无效输入: 别的原因", "Invalid input: 别的原因", "无效输入: 别的原因"],
    ["the workflow script failed", "the workflow script failed", "the workflow script failed"],
  ])("%s", (native, inEnglish, inChinese) => {
    expect(nativeErrorText(native, english)).toBe(inEnglish);
    expect(nativeErrorText(native, chinese)).toBe(inChinese);
  });

  // The native side lists every refusal it may answer in its command
  // schema: one without words in the page's language fails here, and so
  // does a mapping of a text it no longer says.
  it("has words for every refusal of the native side, and for no other text", () => {
    const listed = (JSON.parse(schemaText) as { refusals: string[] }).refusals;
    expect(listed.length).toBeGreaterThan(0);
    expect(NATIVE_REFUSALS.map(([text]) => text).sort()).toEqual([...listed].sort());
    const chineseText = /[\u3000-\u9fff\uff00-\uffef]/;
    for (const text of listed) {
      expect(nativeErrorText(text, english), text).not.toMatch(chineseText);
      // The program's own words are Chinese and shown as they are; the
      // updater's are the update client's English words, shown in Chinese.
      if (chineseText.test(text)) expect(nativeErrorText(text, chinese), text).toBe(text);
      else expect(nativeErrorText(text, chinese), text).toMatch(chineseText);
    }
  });

  it("says why a file was kept, with the native reason in the page's language", () => {
    const kept = new UnreadableFileError(".mirevak/project.json", "无效输入: 项目文档超过 32 MiB，无法读取");
    expect(shownError(kept, english)).toBe(
      ".mirevak/project.json could not be read (The project document is larger than 32 MiB and cannot be read). " +
        "It was kept as it is; nothing was written over it.",
    );
    expect(shownError(kept, chinese)).toBe(
      ".mirevak/project.json 无法读取（项目文档超过 32 MiB，无法读取），已保持原样，未写入任何内容。",
    );
  });
});
