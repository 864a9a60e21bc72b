// Where the web view fetches a workspace file's media from.

export interface MediaSourceRecord {
  path: string;
  mediaPath?: string | null;
  projectPath?: string | null;
  size?: number | null;
  modifiedAt?: string | null;
  createdAt?: string | null;
  cacheVersion?: string | number | null;
  thumbnailDataUrlLength?: number | null;
}

/** A Windows long-path prefix removed: \\?\UNC\server → \\server, \\?\C:\ → C:\. */
export function withoutLongPathPrefix(path: string): string {
  if (path.startsWith("\\\\?\\UNC\\")) return "\\\\" + path.slice(8);
  if (path.startsWith("\\\\?\\")) return path.slice(4);
  return path;
}

export function isAbsoluteFilePath(path: string): boolean {
  return path.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path) || /^\\\\[^\\]/.test(path);
}

/** The absolute file a media record names: absolute as it is, relative joined to the project. */
export function mediaFilePath(record: MediaSourceRecord): string {
  const path = withoutLongPathPrefix(record.mediaPath || record.path);
  if (isAbsoluteFilePath(path)) return path;
  const base = record.projectPath ?? "";
  const separator = base.includes("\\") ? "\\" : "/";
  return base.endsWith(separator) ? base + path : `${base}${separator}${path}`;
}

/** What changes when the file changes, so a rewritten file is fetched again. */
export function mediaCacheKey(record: MediaSourceRecord): string {
  const parts: unknown[] = [
    record.path,
    record.mediaPath ?? "",
    record.size ?? "",
    record.modifiedAt ?? "",
    record.createdAt ?? "",
  ];
  if (record.cacheVersion != null) parts.push(record.cacheVersion);
  if (record.thumbnailDataUrlLength != null) parts.push(record.thumbnailDataUrlLength);
  return parts.join("|");
}

export function withCacheKey(url: string, key: string): string {
  return `${url}${url.includes("?") ? "&" : "?"}v=${encodeURIComponent(key)}`;
}
