// Project-relative paths as the workflow folders use them: trimmed, forward
// slashes, no leading or trailing slash; folder tests ignore case.
import { decodeText } from "./textForm";

export function normalizeProjectPath(path: string): string {
  return path
    .trim()
    .replace(/\\/g, "/")
    .replace(/^\/+|\/+$/g, "");
}

/** True when `path` is `folder` itself or lies below it (case-insensitive). */
export function isUnderFolder(path: string, folder: string): boolean {
  return folderTest([folder])(normalizeProjectPath(path).toLowerCase());
}

/**
 * A test for "lies in one of these folders", with the folders normalised
 * once: the test takes an already normalised, lower-cased path.
 */
export function folderTest(folders: (string | undefined)[]): (lowerPath: string) => boolean {
  const prepared = folders.map((f) => normalizeProjectPath(f ?? "").toLowerCase()).filter((f) => f !== "");
  return (lowerPath) =>
    prepared.some((f) => lowerPath === f || (lowerPath.startsWith(f) && lowerPath[f.length] === "/"));
}

export function fileNameOf(path: string): string {
  const p = normalizeProjectPath(path);
  return p.slice(p.lastIndexOf("/") + 1);
}

const pathCollator = new Intl.Collator("zh-Hans-CN", { numeric: true, sensitivity: "base" });

/** Natural order: EP2 before EP10, case and accents ignored. */
export const compareNatural = (a: string, b: string): number => pathCollator.compare(a, b);

/**
 * The natural order of a set of paths, collated once: comparing two known
 * paths is then a number comparison (the collator is slow on CJK text).
 * Paths outside the set fall back to the collator.
 */
export function naturalPathOrder(paths: string[]): (a: string, b: string) => number {
  const rank = new Map<string, number>();
  [...new Set(paths)].sort(compareNatural).forEach((path, i) => rank.set(path, i));
  return (a, b) => {
    const ra = rank.get(a);
    const rb = rank.get(b);
    return ra !== undefined && rb !== undefined ? ra - rb : compareNatural(a, b);
  };
}

/** Parses a file's JSON text, a leading byte-order mark aside; throws on anything else that is not JSON. */
export const parseJsonText = (text: string): unknown => JSON.parse(decodeText(text)) as unknown;

export function parseJsonObject(text: string | null | undefined): Record<string, unknown> {
  if (text == null) return {};
  try {
    const value = parseJsonText(text);
    return isPlainObject(value) ? value : {};
  } catch {
    return {};
  }
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A project file as the page read it: its path and text. */
export interface ProjectFileText {
  path: string;
  content: string;
}

export type PathLanguage = "zh-CN" | "en-US";

/** The folder language a tag names: "en"/"en-*" or "zh"/"zh-*" in any case. */
export function pathLanguageOfTag(value: unknown): PathLanguage | null {
  if (typeof value !== "string") return null;
  const tag = value.trim().toLowerCase();
  if (tag === "en" || tag.startsWith("en-")) return "en-US";
  if (tag === "zh" || tag.startsWith("zh-")) return "zh-CN";
  return null;
}
