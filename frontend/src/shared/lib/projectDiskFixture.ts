// A project folder in memory that answers as the native file commands do,
// for tests of the page's readers and writers: a read answers the raw text
// and a version of its bytes, a missing file fails with the system's "not
// found", a file that is not UTF-8 text fails to read; a write naming a
// version replaces the file only while it still holds it, a create only
// while nothing has the name; both refuse with the native texts otherwise.
import type { WorkspaceFilePreview } from "../../bridge";
import type { WorkspaceFiles } from "./textFile";

/** A file the native read refuses (not UTF-8, say). */
export const UNREADABLE = { unreadable: "无效输入: 文件不是 UTF-8 文本" } as const;
type Stored = string | typeof UNREADABLE;

export const CHANGED = "文件在读取后已被修改，未覆盖 (the file changed since it was read and was not replaced)";
export const EXISTS = "文件已存在，未覆盖 (the file already exists and was not replaced)";

export interface ProjectDisk {
  files: WorkspaceFiles;
  /** What is stored now, by path. */
  stored: Map<string, Stored>;
  /** Every write or create that reached the disk, in order. */
  writes: string[];
  /** Runs once, right after the next read answers: another writer acting then. */
  afterNextRead(act: () => void): void;
}

export function projectDisk(initial: Record<string, Stored>): ProjectDisk {
  const stored = new Map<string, Stored>(Object.entries(initial));
  const writes: string[] = [];
  let pending: (() => void) | null = null;
  const preview = (path: string, content: string): WorkspaceFilePreview => ({
    path,
    content,
    size: new TextEncoder().encode(content).length,
    createdAt: "2026-01-01T00:00:00+00:00",
    modifiedAt: "2026-01-01T00:00:00+00:00",
    previewKind: "text",
    editable: true,
    version: `${content.length}:${content}`,
  });
  const files: WorkspaceFiles = {
    async read(path) {
      const file = stored.get(path);
      const act = pending;
      pending = null;
      try {
        if (file === undefined) throw new Error(`IO 错误: /p/${path}: No such file or directory (os error 2)`);
        if (typeof file !== "string") throw new Error(file.unreadable);
        return preview(path, file);
      } finally {
        act?.();
      }
    },
    async write(path, content, expectedVersion) {
      const file = stored.get(path);
      if (expectedVersion !== null && (typeof file !== "string" || preview(path, file).version !== expectedVersion))
        throw new Error(CHANGED);
      if (file === undefined) throw new Error(`IO 错误: /p/${path}: No such file or directory (os error 2)`);
      stored.set(path, content);
      writes.push(path);
      return preview(path, content);
    },
    async create(path, content) {
      if (stored.has(path)) throw new Error(EXISTS);
      stored.set(path, content);
      writes.push(path);
      return { name: path.slice(path.lastIndexOf("/") + 1), path, isDir: false, size: content.length, modifiedAt: "" };
    },
  };
  return {
    files,
    stored,
    writes,
    afterNextRead: (act) => {
      pending = act;
    },
  };
}
