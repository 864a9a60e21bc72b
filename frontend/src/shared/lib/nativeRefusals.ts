// The native side refuses in its own words (Chinese, the words its logs keep
// too). Every refusal it may answer is listed in its command schema; the page
// shows each in the page's language: the known text, wherever it stands in a
// message, with the kind word before it and the English gloss after it that
// some refusals carry, is replaced by its text in the page's tree, and kind
// words before other texts are named in the page's language too. Anything
// else (a cause from the system, a name) is shown as the native side said
// it. Decisions read the native text itself (errorMessageOf), never this.
import { errorMessageOf } from "../../bridge";
import type { TextKey, Translate } from "./textKeys";
import { UnreadableFileError } from "./textFile";

const INVALID_INPUT = "无效输入";

/** Every refusal of the native side (its command schema's list) and its text key. */
export const NATIVE_REFUSALS: ReadonlyArray<readonly [native: string, key: TextKey]> = [
  // The kind words an error's text starts with.
  ["配置错误", "errors.native.configError"],
  [INVALID_INPUT, "errors.native.invalidInput"],
  ["IO 错误", "errors.native.io"],
  ["JSON 解析错误", "errors.native.jsonParse"],
  ["JSON 序列化失败", "errors.native.jsonSerialize"],
  ["SQLite 错误", "errors.native.sqlite"],
  ["锁获取失败", "errors.native.lock"],
  // Paths and files inside a project.
  ["路径必须位于项目目录内", "errors.native.outsideProject"],
  ["路径不能包含空字符", "errors.native.nulInPath"],
  ["文件夹的位置已被同名文件占用", "errors.native.folderBlocked"],
  ["文件已存在，未覆盖", "errors.native.fileExists"],
  ["文件在读取后已被修改，未覆盖", "errors.native.fileChanged"],
  ["路径上的文件夹正被其他程序替换，未写入", "errors.native.folderChanged"],
  ["文件正被其他程序写入，未覆盖", "errors.native.fileBusy"],
  // Projects.
  ["项目不存在", "errors.native.projectMissing"],
  ["项目路径必须是绝对路径", "errors.native.projectPathNotAbsolute"],
  ["项目路径不是已存在的目录", "errors.native.projectPathNotFolder"],
  ["不能把文件系统根目录添加为项目", "errors.native.projectAtRoot"],
  ["无法创建唯一的托管项目目录", "errors.native.noManagedFolder"],
  ["生成随机数失败", "errors.native.randomFailed"],
  ["Git 输出不是 UTF-8 文本", "errors.native.gitNotUtf8"],
  // Reading files.
  ["文件路径不能为空", "errors.native.filePathEmpty"],
  ["文件正被其他程序占用，未读取", "errors.native.fileInUse"],
  ["路径不是文件", "errors.native.notAFile"],
  ["路径不是目录", "errors.native.notAFolder"],
  ["文件过大，无法预览", "errors.native.tooLarge"],
  ["项目文档超过 32 MiB，无法读取", "errors.native.documentTooLarge"],
  ["二进制文件无法预览", "errors.native.binaryFile"],
  ["文件不是 UTF-8 文本", "errors.native.notUtf8"],
  ["DOCX 文件无法打开", "errors.native.docxUnopenable"],
  ["DOCX 文件缺少正文内容", "errors.native.docxNoBody"],
  ["DOCX 正文不是 UTF-8 XML", "errors.native.docxBodyNotUtf8"],
  ["DOCX 正文 XML 解析失败", "errors.native.docxBodyUnparsable"],
  // Writing and importing files.
  ["DOCX 预览不可直接保存，请用系统应用编辑", "errors.native.docxNotSaved"],
  ["视频分组方案必须通过受控保存器保存", "errors.native.groupingPlanGuarded"],
  ["文件名不能为空", "errors.native.nameEmpty"],
  ["文件名不能包含路径", "errors.native.nameHasPath"],
  ["附件内容不是有效的 base64", "errors.native.base64Invalid"],
  ["只能导入文件", "errors.native.importOnlyFiles"],
  ["不能导入配置目录中的文件", "errors.native.importConfigFile"],
  // Opening with the system, admitting media.
  ["打开项目文件夹失败", "errors.native.openProjectFolderFailed"],
  ["打开文件失败", "errors.native.openFileFailed"],
  ["打开文件夹失败", "errors.native.openFolderFailed"],
  ["授权本地媒体文件失败", "errors.native.grantFailed"],
  ["不是媒体文件", "errors.native.notMedia"],
  ["不能授权配置目录中的文件", "errors.native.grantConfigFile"],
  ["文件不在项目目录或录屏目录内", "errors.native.grantOutside"],
];

const KEYS = new Map(NATIVE_REFUSALS);

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// One pass over the message: the longest known text wins where one holds
// another ("路径不是目录" in "项目路径不是已存在的目录"), and a text once
// shown in the page's language is not looked at again. A known refusal
// drops its kind word before it and its English gloss "(...)" after it.
const PATTERN = new RegExp(
  `(${escaped(INVALID_INPUT)}: )?(${[...KEYS.keys()]
    .sort((a, b) => b.length - a.length)
    .map(escaped)
    .join("|")})( \\([^()]*\\))?`,
  "g",
);

/** A native error text as the page shows it, in the page's language. */
export function nativeErrorText(message: string, t: Translate): string {
  return message.replace(PATTERN, (whole, _kind: string | undefined, text: string) => {
    const key = KEYS.get(text);
    return key ? t(key) : whole;
  });
}

/**
 * What a failure says, in the page's language: a file kept because it could
 * not be read says so with its reason; a native refusal as nativeErrorText
 * shows it.
 */
export function shownError(failure: unknown, t: Translate): string {
  if (failure instanceof UnreadableFileError)
    return t("agent.desktop.fileUnreadableKept", { path: failure.path, error: nativeErrorText(failure.reason, t) });
  return nativeErrorText(errorMessageOf(failure), t);
}
