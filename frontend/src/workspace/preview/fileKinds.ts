// What kind of file a workspace path names, as the inspector shows it.
import { fileKindOfExtension } from "../../shared/lib/fileKinds";

export type MediaKind = "image" | "video" | "audio";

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
  const kind = fileKindOfExtension(fileExtension(path));
  return kind === "image" || kind === "video" || kind === "audio" ? kind : null;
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
