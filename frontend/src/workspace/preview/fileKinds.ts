// What kind of file a workspace path names, as the inspector shows it.

export type MediaKind = "image" | "video" | "audio";

const KINDS: Record<string, { kind: MediaKind | "docx" | "text"; mime: string }> = {};
function add(kind: MediaKind | "docx" | "text", rows: [string, string][]) {
  for (const [ext, mime] of rows) KINDS[ext] = { kind, mime };
}
add("image", [
  ["avif", "image/avif"],
  ["bmp", "image/bmp"],
  ["gif", "image/gif"],
  ["ico", "image/x-icon"],
  ["jpeg", "image/jpeg"],
  ["jpg", "image/jpeg"],
  ["png", "image/png"],
  ["svg", "image/svg+xml"],
  ["webp", "image/webp"],
]);
add("video", [
  ["m4v", "video/mp4"],
  ["mov", "video/quicktime"],
  ["mp4", "video/mp4"],
  ["webm", "video/webm"],
]);
add("audio", [
  ["aac", "audio/aac"],
  ["flac", "audio/flac"],
  ["m4a", "audio/mp4"],
  ["mp3", "audio/mpeg"],
  ["ogg", "audio/ogg"],
  ["opus", "audio/ogg"],
  ["wav", "audio/wav"],
  ["weba", "audio/webm"],
]);
add("docx", [["docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"]]);
add("text", [
  ["csv", "text/csv"],
  ["css", "text/css"],
  ["htm", "text/html"],
  ["html", "text/html"],
  ["js", "text/plain"],
  ["json", "application/json"],
  ["jsx", "text/plain"],
  ["log", "text/plain"],
  ["md", "text/markdown"],
  ["markdown", "text/markdown"],
  ["rtf", "text/plain"],
  ["ts", "text/plain"],
  ["tsx", "text/plain"],
  ["txt", "text/plain"],
  ["xml", "application/xml"],
  ["yaml", "application/yaml"],
  ["yml", "application/yaml"],
]);

/** The extension of a path or link, lower-cased; empty when it has none the page would know. */
export function fileExtension(path: string): string {
  const bare = path
    .trim()
    .replace(/^<|>$/g, "")
    .replace(/[?#].*$/, "");
  const name = bare.slice(Math.max(bare.lastIndexOf("/"), bare.lastIndexOf("\\")) + 1);
  const dot = name.lastIndexOf(".");
  if (dot <= 0 || dot === name.length - 1) return "";
  const ext = name.slice(dot + 1).toLowerCase();
  return /^[a-z0-9]{1,8}$/.test(ext) ? ext : "";
}

export function mediaKindOf(path: string): MediaKind | null {
  const kind = KINDS[fileExtension(path)]?.kind;
  return kind === "image" || kind === "video" || kind === "audio" ? kind : null;
}

/** The MIME type of a known extension; a known kind with an unknown extension is a byte stream. */
export function mimeTypeOf(path: string): string {
  return KINDS[fileExtension(path)]?.mime ?? "application/octet-stream";
}

/** How to show a record: its own kind, else the kind its extension names, else text. */
export function previewKindOf(record: { previewKind?: string | null; path: string }): string {
  const kind = (record.previewKind ?? "").trim().toLowerCase();
  if (kind === "text" || kind === "image" || kind === "video" || kind === "audio") return kind;
  return mediaKindOf(record.path) ?? (kind || "text");
}

export const isMediaKind = (kind: string): kind is MediaKind =>
  kind === "image" || kind === "video" || kind === "audio";

export function isJsonFilePath(path: string): boolean {
  return path
    .toLowerCase()
    .replace(/[?#].*$/, "")
    .endsWith(".json");
}

const GROUPING_PLAN = /^视频片段\/分组方案\/EP\d+ 视频分组方案\.json$/i;

/** A video-grouping plan, which only the guarded saver may write. */
export function isVideoGroupingPlanPath(path: string): boolean {
  return GROUPING_PLAN.test(path.trim().replace(/\\/g, "/").replace(/^\.\//, ""));
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MB`;
}

/** A creation time in the interface language; a value that does not parse is shown as it is. */
export function formatCreatedAt(value: string, language: string): string {
  const time = Date.parse(value);
  if (!value || Number.isNaN(time)) return value;
  return new Intl.DateTimeFormat(language, {
    year: "numeric",
    month: "2-digit",
    day: "2-digit",
    hour: "2-digit",
    minute: "2-digit",
  }).format(new Date(time));
}
