// Which project-relative paths name files the page can show: the workflow
// folders' files and any file of a kind the page previews.
import { fileKindOfName, isMediaKind } from "./fileKinds";

export const WORKFLOW_FOLDERS = new Set(
  "剧本 资产 分镜 原视频 视频分析 目标资产 目标字幕 目标分镜 视频片段 补镜头 自由生成 合成 封面 转绘后内容 assets screenplay storyboards free-generation source-videos video-analysis target-assets target-subtitles target-storyboards video-clips pickup-shots final".split(
    " ",
  ),
);
const WORKFLOW_EXTENSIONS = new Set(
  "aac csv html htm jpeg jpg json m4a md mov mp3 mp4 png srt txt wav webm webp".split(" "),
);
export const GALLERY_FILE = "mirevak-output/drama-gen/visual-style-gallery/visual-style-gallery.html";
const GALLERY_FOLDER = GALLERY_FILE.replace(/[^/]+$/, "");

const word = (words: string) => new RegExp(words, "i");
// Files of the workflows that are worth a preview, by kind: named JSON
// documents, HTML reports and galleries, and Markdown or text notes.
const NAMED_JSON = word(
  "source[_-]?shots|generation[_-]?units|character[_-]?registry|asset[_-]?review|readiness|shot[_-]?table|storyboard|video[_-]?group|剧情|台词|角色|资产|镜头|分镜|分组|换装|生成",
);
const NAMED_HTML = word("preview|review|report|gallery|side[_-]?by[_-]?side|对照|预览|报告");
const NAMED_NOTES = word(
  "dialogue-review|review|qa|report|plan|generation|prompt|draft|script|story|plot|subtitle|translation|character-confirmation|asset-confirmation|角色确认|资产确认|台词|剧情|审核|计划|报告|提示词|草案",
);
const LOWER_WORKFLOW_FOLDERS = new Set([...WORKFLOW_FOLDERS].map((f) => f.toLowerCase()));

/**
 * A relative file path the page opens as a preview: no hidden segment, and
 * a workflow file in a workflow folder (any case) or the style gallery's
 * folder, a picture, video or sound, a workflow's named JSON, HTML,
 * Markdown or text file, or a file of another kind the page shows as text.
 */
export function isPreviewableWorkspacePath(rawPath: string): boolean {
  const path = rawPath.replace(/\\/g, "/").toLowerCase();
  if (path === "" || path.endsWith("/")) return false;
  const segments = path.split("/");
  if (segments.some((s) => s.startsWith("."))) return false;
  const name = segments[segments.length - 1];
  const ext = /\.([a-z0-9]{1,8})$/.exec(name)?.[1] ?? "";
  if (ext === "") return false;
  if (WORKFLOW_EXTENSIONS.has(ext) && (LOWER_WORKFLOW_FOLDERS.has(segments[0]) || path.startsWith(GALLERY_FOLDER)))
    return true;
  const kind = fileKindOfName(name);
  if (isMediaKind(kind)) return true;
  if (ext === "json") return NAMED_JSON.test(name);
  if (ext === "html" || ext === "htm") return NAMED_HTML.test(path);
  if (ext === "md" || ext === "txt") return NAMED_NOTES.test(name);
  return kind === "text";
}
