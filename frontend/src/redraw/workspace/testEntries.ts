import type { WorkspaceEntry } from "../../bridge/records";

/** Listing entries of files at `paths`, for tests. */
export const fileEntries = (...paths: string[]): WorkspaceEntry[] =>
  paths.map((path) => ({
    name: path.slice(path.lastIndexOf("/") + 1),
    path,
    isDir: false,
    size: null,
    modifiedAt: "2026-01-01T00:00:00Z",
  }));
