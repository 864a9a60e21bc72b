// Saving a project file that the agent may also write. The page keeps what it
// read; before writing it reads the file again, and when the file is no longer
// what the page read (another modification time or other content) it writes
// nothing and hands back the current file, so the caller can show that
// instead and tell the user. The agent's work is never overwritten blindly.
import { invokeCommand, type WorkspaceFilePreview } from "../../bridge";

/** What the page read of a file before the user changed it. */
export type ReadStamp = Pick<WorkspaceFilePreview, "path" | "content" | "modifiedAt">;

/** Reading and writing files of one project. */
export interface WorkspaceFiles {
  read(path: string): Promise<WorkspaceFilePreview>;
  write(path: string, content: string): Promise<WorkspaceFilePreview>;
}

export type GuardedWriteResult =
  { kind: "written"; file: WorkspaceFilePreview } | { kind: "changed"; current: WorkspaceFilePreview };

/** The project's files through the native commands. */
export function projectFiles(projectId: string): WorkspaceFiles {
  return {
    read: (path) => invokeCommand("project_read_workspace_file", { projectId, path }),
    write: (path, content) => invokeCommand("project_write_workspace_file", { projectId, path, content }),
  };
}

/**
 * Writes `content` over the file `base` was read from, unless the file
 * changed since. A failed read or write is thrown: nothing is written then.
 */
export async function guardedWrite(
  files: WorkspaceFiles,
  base: ReadStamp,
  content: string,
): Promise<GuardedWriteResult> {
  const current = await files.read(base.path);
  if (current.modifiedAt !== base.modifiedAt || current.content !== base.content) return { kind: "changed", current };
  return { kind: "written", file: await files.write(base.path, content) };
}
