import type { WorkspaceEntry } from "../../bridge/records";

/** Index entries for the given paths; a trailing "/" marks a folder. */
export function entriesOf(paths: string[]): WorkspaceEntry[] {
  return paths.map((raw) => {
    const isDir = raw.endsWith("/");
    const path = isDir ? raw.slice(0, -1) : raw;
    return { path, name: path.slice(path.lastIndexOf("/") + 1), isDir, size: null, modifiedAt: "2026-01-01T00:00:00Z" };
  });
}
