import { invokeCommand } from "../bridge";

/** The text of a project file, or null when it cannot be read. */
export async function readProjectText(projectId: string, path: string): Promise<string | null> {
  try {
    return (await invokeCommand("project_read_workspace_file", { projectId, path })).content;
  } catch {
    return null;
  }
}
