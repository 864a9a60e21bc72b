import { invokeCommand, type WorkspaceFilePreview } from "../../bridge";

/**
 * A project file the page reads to work with (settings, canvases, records,
 * prompts), read whole: the native side holds it to the project document
 * limit, not to the viewer's preview limit.
 */
export const readProjectDocument = (projectId: string, path: string): Promise<WorkspaceFilePreview> =>
  invokeCommand("project_read_workspace_file", { projectId, path, asDocument: true });
