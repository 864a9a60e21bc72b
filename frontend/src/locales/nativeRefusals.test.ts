import { describe, expect, it } from "vitest";
import { NATIVE_REFUSALS, nativeErrorText } from "../shared/lib/nativeRefusals";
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
    // A file where a folder belongs: the folder is named inside the project.
    [
      "无效输入: 文件夹的位置已被同名文件占用: 目标资产",
      "A file stands where a folder belongs: 目标资产",
      "文件夹的位置已被同名文件占用: 目标资产",
    ],
    // Inside a sentence of the page's own, and several in one text.
    [
      "保存 a.md 失败：无效输入: 路径不是文件\n无效输入: 文件过大，无法预览",
      "保存 a.md 失败：The path is not a file\nThe file is too large to preview",
      "保存 a.md 失败：路径不是文件\n文件过大，无法预览",
    ],
    // Unknown texts stay as they are.
    ["无效输入: 别的原因", "无效输入: 别的原因", "无效输入: 别的原因"],
    ["the workflow script failed", "the workflow script failed", "the workflow script failed"],
  ])("%s", (native, inEnglish, inChinese) => {
    expect(nativeErrorText(native, english)).toBe(inEnglish);
    expect(nativeErrorText(native, chinese)).toBe(inChinese);
  });

  // A refusal the native side no longer says would be mapped for nothing.
  it("maps only texts the native side says", () => {
    const native = Object.values(
      import.meta.glob<string>("../../../src/**/*.{cpp,h}", { query: "?raw", import: "default", eager: true }),
    ).join("\n");
    for (const [text] of NATIVE_REFUSALS) expect(native, text).toContain(`"${text}`);
  });
});
