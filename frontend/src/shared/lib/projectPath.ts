// Project-relative paths as the workflow folders use them: trimmed, forward
// slashes, no leading or trailing slash; folder tests ignore case.

export function normalizeProjectPath(path: string): string {
  return path
    .trim()
    .replace(/\\/g, "/")
    .replace(/^\/+|\/+$/g, "");
}

/** True when `path` is `folder` itself or lies below it (case-insensitive). */
export function isUnderFolder(path: string, folder: string): boolean {
  const p = normalizeProjectPath(path).toLowerCase();
  const f = normalizeProjectPath(folder).toLowerCase();
  if (!f) return false;
  return p === f || p.startsWith(`${f}/`);
}

export function fileNameOf(path: string): string {
  const p = normalizeProjectPath(path);
  return p.slice(p.lastIndexOf("/") + 1);
}

const pathCollator = new Intl.Collator("zh-Hans-CN", { numeric: true, sensitivity: "base" });

/** Natural order: EP2 before EP10, case and accents ignored. */
export const compareNatural = (a: string, b: string): number => pathCollator.compare(a, b);

export function parseJsonObject(text: string | null | undefined): Record<string, unknown> {
  if (text == null) return {};
  try {
    const value: unknown = JSON.parse(text);
    return isPlainObject(value) ? value : {};
  } catch {
    return {};
  }
}

export function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}
