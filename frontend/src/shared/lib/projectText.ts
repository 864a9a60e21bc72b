import { invokeCommand, type WorkspaceFilePreview } from "../../bridge";

/** A project file as read, or null when it cannot be read. */
export async function readProjectFile(projectId: string, path: string): Promise<WorkspaceFilePreview | null> {
  try {
    return await invokeCommand("project_read_workspace_file", { projectId, path });
  } catch {
    return null;
  }
}

/** The text of a project file, or null when it cannot be read. */
export async function readProjectText(projectId: string, path: string): Promise<string | null> {
  return (await readProjectFile(projectId, path))?.content ?? null;
}
