// Writes a file the agent may also be writing: the file is read again first,
// and when it no longer holds what the canvas loaded, nothing is written and
// the newer text is handed back instead.
import { invokeCommand } from "../../bridge";

export type GuardedWrite = { ok: true } | { ok: false; current: string | null; error?: string };

export async function writeUnlessChanged(
  projectId: string,
  path: string,
  loaded: string,
  next: string,
): Promise<GuardedWrite> {
  let current: string;
  try {
    current = (await invokeCommand("project_read_workspace_file", { projectId, path })).content;
  } catch (error) {
    return { ok: false, current: null, error: String(error) };
  }
  if (current !== loaded) return { ok: false, current };
  await invokeCommand("project_write_workspace_file", { projectId, path, content: next });
  return { ok: true };
}
