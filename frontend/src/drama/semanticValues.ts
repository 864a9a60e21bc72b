// Tolerant value readers for the drama workflow's JSON documents, whose
// shapes changed between script versions: each value may sit under one of
// several keys and be a text, a list or an object. Values of other types are
// ignored rather than rejected.
import { isJsonObject, type JsonObject } from "../shared/lib/workspaceFile";

export { isJsonObject, type JsonObject };

export function textOf(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

// The first non-empty text among the keys.
export function firstText(object: JsonObject, keys: readonly string[]): string {
  for (const key of keys) {
    const text = textOf(object[key]);
    if (text) return text;
  }
  return "";
}

export function firstPresent(object: JsonObject, keys: readonly string[]): unknown {
  for (const key of keys) if (object[key] !== undefined && object[key] !== null) return object[key];
  return undefined;
}

const unique = (items: string[]) => [...new Set(items)];

export function nameList(value: unknown): string[] {
  if (typeof value === "string") {
    return value
      .split(/[、,，\r\n]/)
      .map((part) => part.trim())
      .filter(Boolean);
  }
  if (Array.isArray(value)) return value.flatMap((item) => nameList(item));
  if (isJsonObject(value)) {
    const name = firstText(value, ["name", "title", "label", "id"]);
    return name ? [name] : [];
  }
  return [];
}

export function pathList(value: unknown): string[] {
  if (typeof value === "string") return value.trim() ? [value.trim()] : [];
  if (Array.isArray(value)) return value.flatMap((item) => pathList(item));
  if (isJsonObject(value)) {
    const path = firstText(value, ["path", "localPath", "filePath", "url"]);
    return path ? [path] : [];
  }
  return [];
}

export function numberOf(value: unknown): number {
  if (typeof value === "number") return Number.isFinite(value) ? value : 0;
  if (typeof value === "string") {
    const parsed = Number.parseFloat(value.replace(/[^\d.]/g, ""));
    return Number.isFinite(parsed) ? parsed : 0;
  }
  return 0;
}

const trueTexts = new Set(["true", "1", "yes", "y", "是", "需要"]);
const falseTexts = new Set(["false", "0", "no", "n", "否", "不需要"]);

// true, false, or null when the value says neither.
export function flagOf(value: unknown): boolean | null {
  if (typeof value === "boolean") return value;
  if (value === 1 || value === 0) return value === 1;
  if (typeof value === "string") {
    const text = value.trim().toLowerCase();
    if (trueTexts.has(text)) return true;
    if (falseTexts.has(text)) return false;
  }
  return null;
}

// The drama workflow's own name key: separators and brackets removed, so
// "林_小雨（正面）.png" and "林小雨正面" compare equal.
const separators = /[\s_\-()[\]{}（）【】「」『』·.:：/\\]+/g;

export function normalizeAssetName(name: string): string {
  return name
    .toLowerCase()
    .replace(/\\/g, "/")
    .replace(/\.[a-z0-9]{1,5}$/, "")
    .replace(separators, "");
}

function nameTokens(text: string): string[] {
  return text.toLowerCase().replace(/\\/g, "/").split(separators).map(normalizeAssetName).filter(Boolean);
}

// Whether an asset name refers to a file, by its path or display name.
export function nameMatchesFile(name: string, file: { path: string; name?: string }): boolean {
  const key = normalizeAssetName(name);
  if (!key) return false;
  const texts = [file.path, file.name ?? ""];
  if ([...key].length >= 2) return texts.some((text) => normalizeAssetName(text).includes(key));
  return texts.some((text) => nameTokens(text).includes(key));
}

const narratorNames = new Set(["旁白", "narrator", "voiceover", "voice-over", "vo", "v.o."]);

export function isNarratorName(name: string): boolean {
  return narratorNames.has(name.trim().toLowerCase());
}

export const imageExtensions = [".png", ".jpg", ".jpeg", ".webp", ".gif"];
export const videoExtensions = [".mp4", ".mov", ".webm", ".m4v"];
const hasExtension = (path: string, list: string[]) => list.some((ext) => path.toLowerCase().endsWith(ext));
export const isImagePath = (path: string) => hasExtension(path, imageExtensions);
export const isVideoPath = (path: string) => hasExtension(path, videoExtensions);

export const fileNameOf = (path: string) => path.replace(/\\/g, "/").split("/").pop() ?? "";

// The episode of a per-episode document such as "storyboard_EP03_v2.json".
export function episodeDocumentNumber(path: string): number | null {
  const match = /^(?:storyboard[-_])?ep0*(\d{1,3})(?:[_-].*)?\.json$/i.exec(fileNameOf(path));
  return match ? Number(match[1]) : null;
}

// The number of a document named by a fixed prefix and digits, when above 0.
export function numberedDocument(path: string, prefix: string): number | null {
  const name = fileNameOf(path);
  if (!name.toLowerCase().startsWith(prefix.toLowerCase())) return null;
  const match = /^(\d+)\.json$/i.exec(name.slice(prefix.length));
  const number = match ? Number(match[1]) : 0;
  return number > 0 ? number : null;
}

export { unique };

// Episode, scene and group numbers are written with two digits at least.
export const pad = (n: number) => String(n).padStart(2, "0");

// Sorting by code units keeps orders the same on every machine and locale.
export const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
