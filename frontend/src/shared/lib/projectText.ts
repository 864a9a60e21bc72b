import { invokeCommand, type WorkspaceFilePreview } from "../../bridge";

/**
 * A project file the page reads to work with (settings, canvases, records,
 * prompts), read whole: the native side holds it to the project document
 * limit, not to the viewer's preview limit.
 */
export const readProjectDocument = (projectId: string, path: string): Promise<WorkspaceFilePreview> =>
  invokeCommand("project_read_workspace_file", { projectId, path, asDocument: true });

/** A project file as read, or null when it cannot be read. */
export async function readProjectFile(projectId: string, path: string): Promise<WorkspaceFilePreview | null> {
  try {
    return await readProjectDocument(projectId, path);
  } catch {
    return null;
  }
}

/** The text of a project file, or null when it cannot be read. */
export async function readProjectText(projectId: string, path: string): Promise<string | null> {
  return (await readProjectFile(projectId, path))?.content ?? null;
}
