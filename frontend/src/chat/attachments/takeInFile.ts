// A file the user attached becomes reachable by the agent: used where it is
// when it lies inside the project, else copied into it; images and videos are
// allowed for the asset protocol so that their previews show.
import { invokeUntyped, type ProjectRecord } from "../../bridge";
import { attachmentKindOfName, type ChatAttachment } from "./attachmentKinds";

const slashes = (p: string) => p.replace(/\\/g, "/");

/** The path relative to the project folder (compared case-insensitively), or null outside it. */
export function relativeToProject(projectPath: string, filePath: string): string | null {
  const root = slashes(projectPath).replace(/\/+$/, "");
  const file = slashes(filePath);
  if (!file.toLowerCase().startsWith(`${root.toLowerCase()}/`)) return null;
  return file.slice(root.length + 1);
}

export async function takeInFile(
  project: ProjectRecord,
  path: string,
  invoke: (cmd: string, args: Record<string, unknown>) => Promise<unknown> = invokeUntyped,
): Promise<ChatAttachment> {
  let relative = relativeToProject(project.path, path);
  let thumbnailUrl: string | undefined;
  if (relative === null) {
    const entry = (await invoke("project_copy_file_into_workspace", {
      projectId: project.id,
      sourcePath: path,
      targetDirectory: null,
    })) as { path: string; thumbnailDataUrl?: string };
    relative = entry.path;
    thumbnailUrl = entry.thumbnailDataUrl;
  }
  const full = `${slashes(project.path).replace(/\/+$/, "")}/${relative}`;
  const name = relative.split("/").pop() || "attachment";
  const kind = attachmentKindOfName(name);
  if (kind === "image" || kind === "video")
    await invoke("project_allow_asset_file", { path: full }).catch(() => undefined);
  return { name, path: relative, ...(thumbnailUrl ? { thumbnailUrl } : {}) };
}
