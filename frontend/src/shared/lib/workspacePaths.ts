// Which project-relative paths name files the page can show: the workflow
// folders' files and any file of a kind the page previews.
import { fileKindOfName } from "./fileKinds";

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

/**
 * A relative file path the page can preview: no hidden segment, and either a
 * workflow file in a workflow folder (or the style gallery's folder) or a file
 * of a kind the page shows. (The workflow's named JSON, HTML, Markdown and
 * text files are all of a shown kind, so they need no rule of their own.)
 */
export function isPreviewableWorkspacePath(rawPath: string): boolean {
  const path = rawPath.replace(/\\/g, "/");
  if (path === "" || path.endsWith("/")) return false;
  const segments = path.split("/");
  if (segments.some((s) => s.startsWith("."))) return false;
  const name = segments[segments.length - 1];
  const ext = /\.([A-Za-z0-9]{1,8})$/.exec(name)?.[1].toLowerCase() ?? "";
  if (ext === "") return false;
  if (
    WORKFLOW_EXTENSIONS.has(ext) &&
    (WORKFLOW_FOLDERS.has(segments[0]) || path.toLowerCase().startsWith(GALLERY_FOLDER))
  )
    return true;
  return fileKindOfName(name) !== "file";
}
