// The native side refuses in its own words (Chinese, the words its logs keep
// too). The refusals the page knows are shown in the page's language: each
// known text, with the kind word before it and the English gloss after it
// that some refusals carry, is replaced by its text in the page's tree; the
// kind of an I/O failure is named in the page's language too. Anything else
// is shown as the native side said it. Decisions read the native text itself
// (errorMessageOf), never this.
import { errorMessageOf } from "../../bridge";
import type { TextKey, Translate } from "./textKeys";

/** The refusals the page knows: the native text and its text key. */
export const NATIVE_REFUSALS: ReadonlyArray<readonly [native: string, key: TextKey]> = [
  ["文件已存在，未覆盖", "errors.native.fileExists"],
  ["文件在读取后已被修改，未覆盖", "errors.native.fileChanged"],
  ["文件正被其他程序写入，未覆盖", "errors.native.fileBusy"],
  ["文件正被其他程序占用，未读取", "errors.native.fileInUse"],
  ["路径不是文件", "errors.native.notAFile"],
  ["二进制文件无法预览", "errors.native.binaryFile"],
  ["文件过大，无法预览", "errors.native.tooLarge"],
  ["文件不是 UTF-8 文本", "errors.native.notUtf8"],
  ["DOCX 预览不可直接保存，请用系统应用编辑", "errors.native.docxNotSaved"],
  ["目标路径不是目录", "errors.native.notAFolder"],
  ["文件夹的位置已被同名文件占用", "errors.native.folderBlocked"],
  ["路径必须位于项目目录内", "errors.native.outsideProject"],
  ["视频分组方案必须通过受控保存器保存", "errors.native.groupingPlanGuarded"],
  ["文件名不能包含路径", "errors.native.nameHasPath"],
  ["文件名不能为空", "errors.native.nameEmpty"],
];

const INVALID_INPUT = "无效输入: ";
const IO_ERROR = "IO 错误: ";

const escaped = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");

// Each refusal with the kind word before it and an English gloss "(...)" after it.
const PATTERNS = NATIVE_REFUSALS.map(
  ([native, key]) =>
    [new RegExp(`(?:${escaped(INVALID_INPUT)})?${escaped(native)}(?: \\([^()]*\\))?`, "g"), key] as const,
);

/** A native error text as the page shows it, in the page's language where the page knows it. */
export function nativeErrorText(message: string, t: Translate): string {
  let shown = message;
  for (const [pattern, key] of PATTERNS) shown = shown.replace(pattern, () => t(key));
  if (shown.startsWith(IO_ERROR)) shown = t("errors.native.io", { cause: shown.slice(IO_ERROR.length) });
  return shown;
}

/** What a failure says, in the page's language where the page knows the native refusal. */
export const shownError = (failure: unknown, t: Translate): string => nativeErrorText(errorMessageOf(failure), t);
