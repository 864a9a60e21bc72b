// The redraw canvases' source files (asset confirmations, voice plans, segment
// references) read once per project and file listing, so re-renders and
// remounts of the canvases do not read them again.
import { useEffect, useRef, useState } from "react";
import type { WorkspaceEntry } from "../media";
import { readProjectDocument } from "../../shared/lib/projectText";

export interface SourceFileGroup {
  name: string;
  entries: readonly WorkspaceEntry[];
  /** Drop files holding only white space (else only empty ones). */
  dropBlank: boolean;
}

export interface SourceFile {
  path: string;
  content: string;
}

export type SourceFileReader = (path: string) => Promise<string | null>;

/** One line per file (path, size, modification time): a new key means the files changed. */
export const sourceGroupKey = (projectId: string, group: SourceFileGroup) =>
  [projectId, ...group.entries.map((e) => [e.path, e.size ?? "", e.modifiedAt ?? ""].join("\t"))].join("\n");

/**
 * Shared reads of groups of files: one read per key, its promise shared;
 * failed, empty (or blank) files are left out; a read that finds nothing
 * keeps the group's previous files.
 */
export class SourceFileCache {
  private reads = new Map<string, Promise<SourceFile[]>>();
  private results = new Map<string, SourceFile[]>();

  constructor(private readonly read: SourceFileReader) {}

  load(projectId: string, group: SourceFileGroup): Promise<SourceFile[]> {
    const key = sourceGroupKey(projectId, group);
    let pending = this.reads.get(key);
    if (!pending) {
      pending = Promise.all(
        group.entries.map((entry) =>
          this.read(entry.path).then(
            (content) => ({ path: entry.path, content }),
            () => ({ path: entry.path, content: null }),
          ),
        ),
      ).then((files) =>
        files.filter(
          (file): file is SourceFile =>
            file.content !== null && (group.dropBlank ? file.content.trim() !== "" : file.content !== ""),
        ),
      );
      this.reads.set(key, pending);
    }
    return pending.then((files) => {
      const resultKey = `${projectId}\n${group.name}`;
      const previous = this.results.get(resultKey) ?? [];
      const kept = files.length === 0 && previous.length > 0 ? previous : files;
      this.results.set(resultKey, kept);
      return kept;
    });
  }

  clear() {
    this.reads.clear();
    this.results.clear();
  }
}

const readWorkspaceText: (projectId: string) => SourceFileReader = (projectId) => async (path) => {
  const file = await readProjectDocument(projectId, path);
  return typeof file?.content === "string" ? file.content : null;
};

/**
 * The files of each group, by group name, while `groups` is given (redraw
 * mode); leaving that mode (null) forgets every read and result.
 */
export function useSourceFiles(
  projectId: string,
  groups: readonly SourceFileGroup[] | null,
): Record<string, SourceFile[]> {
  const cache = useRef<{ projectId: string; cache: SourceFileCache } | null>(null);
  const [files, setFiles] = useState<Record<string, SourceFile[]>>({});
  useEffect(() => {
    if (!groups) {
      cache.current?.cache.clear();
      setFiles((old) => (Object.keys(old).length === 0 ? old : {}));
      return;
    }
    if (cache.current?.projectId !== projectId) {
      cache.current = { projectId, cache: new SourceFileCache(readWorkspaceText(projectId)) };
    }
    const current = cache.current.cache;
    let live = true;
    void Promise.all(groups.map(async (group) => [group.name, await current.load(projectId, group)] as const)).then(
      (loaded) => live && setFiles(Object.fromEntries(loaded)),
    );
    return () => {
      live = false;
    };
  }, [groups, projectId]);
  return files;
}
