// Comparisons and small readers of the native workspace records, so that an
// unchanged reload keeps the old objects and nothing re-renders.
import type { WorkspaceEntry, WorkspaceGitStatus } from "../bridge";

export function sameEntries(a: readonly WorkspaceEntry[], b: readonly WorkspaceEntry[]): boolean {
  if (a === b) return true;
  if (a.length !== b.length) return false;
  return a.every((x, i) => {
    const y = b[i];
    return (
      x.name === y.name &&
      x.path === y.path &&
      x.isDir === y.isDir &&
      (x.size ?? null) === (y.size ?? null) &&
      (x.modifiedAt ?? null) === (y.modifiedAt ?? null) &&
      (x.thumbnailDataUrl ?? "") === (y.thumbnailDataUrl ?? "")
    );
  });
}

/** The new list, or the old one when they are equal. */
export const keepEntries = (old: WorkspaceEntry[], next: WorkspaceEntry[]) => (sameEntries(old, next) ? old : next);

/** A git answer the panel can show, or null. */
export function validGitStatus(value: unknown): WorkspaceGitStatus | null {
  if (typeof value !== "object" || value === null) return null;
  const v = value as Partial<WorkspaceGitStatus>;
  if (typeof v.isRepo !== "boolean" || typeof v.clean !== "boolean" || !Array.isArray(v.entries)) return null;
  return { isRepo: v.isRepo, clean: v.clean, branch: v.branch ?? null, entries: v.entries };
}

export function sameGitStatus(a: WorkspaceGitStatus | null, b: WorkspaceGitStatus | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return (
    a.isRepo === b.isRepo &&
    a.clean === b.clean &&
    (a.branch ?? null) === (b.branch ?? null) &&
    a.entries.length === b.entries.length &&
    a.entries.every((e, i) => e.path === b.entries[i].path && e.status === b.entries[i].status)
  );
}

const segmentsOf = (path: string) => path.split(/[\\/]/).filter((s) => s !== "");

/** Whether a path has a hidden part (a segment beginning with "."). */
export const hasHiddenSegment = (path: string) => segmentsOf(path).some((s) => s.startsWith("."));

/** The folder above `path`; empty for the root. */
export const parentFolder = (path: string) => segmentsOf(path).slice(0, -1).join("/");

const DRIVE_PATH = /^[A-Za-z]:\//;

/**
 * An absolute path made relative to the project folder, or null when it lies
 * outside. Both sides use forward slashes; POSIX paths compare with case (two
 * folders that differ only in case are different folders there), drive paths
 * without.
 */
export function relativeToProject(absolutePath: string, projectPath: string): string | null {
  const path = absolutePath.replace(/\\/g, "/");
  const root = projectPath.replace(/\\/g, "/").replace(/\/+$/, "");
  if (root === "" || path.length <= root.length + 1) return null;
  const head = path.slice(0, root.length + 1);
  const inside = DRIVE_PATH.test(root) ? head.toLowerCase() === `${root}/`.toLowerCase() : head === `${root}/`;
  return inside ? path.slice(root.length + 1) : null;
}

/** An artifact's path as the panel opens it: relative when inside the project, else as it is. */
export const artifactWorkspacePath = (artifactPath: string, projectPath: string) =>
  relativeToProject(artifactPath, projectPath) ?? artifactPath.replace(/\\/g, "/");

/** A file size as B, KB or MB; empty for zero, negative or unknown sizes. */
export function formatFileSize(size: number | null | undefined): string {
  if (typeof size !== "number" || !Number.isFinite(size) || size <= 0) return "";
  if (size < 1024) return `${size} B`;
  if (size < 1024 * 1024) return `${Math.round(size / 1024)} KB`;
  return `${(size / (1024 * 1024)).toFixed(1)} MB`;
}
