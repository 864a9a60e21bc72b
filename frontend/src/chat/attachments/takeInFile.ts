// A file the user attached becomes reachable by the agent: used where it is
// when it lies inside the project, else copied (a path) or written (pasted or
// dropped bytes) into it. Uploads of a drama project are recorded in its
// upload index; images and videos are admitted to the asset protocol so that
// their previews show.
import { invokeUntyped, type ProjectRecord } from "../../bridge";
import { assetUrl } from "../../shared/lib/assetUrl";
import { attachmentKindOfName, folderReference, type ChatAttachment } from "./attachmentKinds";
import { isDramaUploadPath, recordDramaUpload, type DramaUpload } from "./dramaUploadIndex";
import { base64OfBlob, type Invoke } from "./workspaceFiles";
import { isRefusedWrite } from "../../shared/lib/textFile";

export type UploadWorkflow = "drama" | "redraw" | null;

export interface IntakeTarget {
  project: ProjectRecord;
  workflow: UploadWorkflow;
  conversationId: string | null;
  /** The folder open in the workspace panel, when one is. */
  panelFolder?: string | null;
}

export const DRAMA_UPLOAD_FOLDER = ".mirevak/uploads";
export const REDRAW_SOURCE_FOLDER = ".mirevak/uploads/redraw-source";

const slashes = (p: string) => p.replace(/\\/g, "/");
const withoutTrailing = (p: string) => slashes(p).replace(/\/+$/, "");

/**
 * The path relative to the project folder, or null outside it. A POSIX project
 * path is compared as the file system does, with case; a drive path without.
 */
export function relativeToProject(projectPath: string, filePath: string): string | null {
  const root = withoutTrailing(projectPath);
  const file = slashes(filePath);
  const caseSensitive = root.startsWith("/");
  const fold = (text: string) => (caseSensitive ? text : text.toLowerCase());
  if (!fold(file).startsWith(`${fold(root)}/`)) return null;
  return file.slice(root.length + 1);
}

/** Where a new file goes: redraw videos and drama uploads to their folders, else the panel's folder. */
export function targetDirectory(target: IntakeTarget, fileName: string): string | null {
  if (target.workflow === "redraw" && attachmentKindOfName(fileName) === "video") return REDRAW_SOURCE_FOLDER;
  if (target.workflow === "drama") return DRAMA_UPLOAD_FOLDER;
  return target.panelFolder ?? null;
}

/** The name itself, else "stem (n).ext" for n = 1, 2, …: the first that no entry of the folder has. */
export function freeFileName(name: string, taken: Set<string>): string {
  if (!taken.has(name)) return name;
  const dot = name.lastIndexOf(".");
  const [stem, ext] = dot > 0 ? [name.slice(0, dot), name.slice(dot)] : [name, ""];
  for (let n = 1; ; n++) {
    const candidate = `${stem} (${n})${ext}`;
    if (!taken.has(candidate)) return candidate;
  }
}

interface StoredEntry {
  path: string;
  size?: number | null;
  thumbnailDataUrl?: string;
}

async function finish(
  target: IntakeTarget,
  relative: string,
  stored: StoredEntry | null,
  source: Pick<DramaUpload, "sourceKind" | "sourcePath" | "size">,
  invoke: Invoke,
): Promise<ChatAttachment> {
  const { project } = target;
  const name = relative.split("/").pop() || "attachment";
  if (target.workflow === "drama" && isDramaUploadPath(relative)) {
    await recordDramaUpload(invoke, project, {
      path: relative,
      name,
      size: source.size,
      uploadedAt: new Date().toISOString(),
      sourceKind: source.sourceKind,
      ...(source.sourcePath ? { sourcePath: source.sourcePath } : {}),
      ...(target.conversationId ? { conversationId: target.conversationId } : {}),
    });
  }
  const full = `${withoutTrailing(project.path)}/${relative}`;
  const kind = attachmentKindOfName(name);
  const media = kind === "image" || kind === "video";
  if (media) await invoke("project_allow_asset_file", { path: full }).catch(() => undefined);
  return {
    name,
    path: relative,
    ...(stored?.thumbnailDataUrl ? { thumbnailUrl: stored.thumbnailDataUrl } : {}),
    ...(media ? { previewUrl: assetUrl(full) } : {}),
  };
}

/** Takes in a local file given by its path (picker or native drop). */
export async function takeInFile(
  target: IntakeTarget,
  path: string,
  invoke: Invoke = invokeUntyped,
): Promise<ChatAttachment> {
  const inside = relativeToProject(target.project.path, path);
  if (inside !== null)
    return finish(target, inside, null, { sourceKind: "local_file", sourcePath: path, size: null }, invoke);
  const name = slashes(path).split("/").pop() ?? "";
  const entry = (await invoke("project_copy_file_into_workspace", {
    projectId: target.project.id,
    sourcePath: path,
    targetDirectory: targetDirectory(target, name),
  })) as StoredEntry;
  return finish(
    target,
    entry.path,
    entry,
    { sourceKind: "local_file", sourcePath: path, size: entry.size ?? null },
    invoke,
  );
}

/** Takes in a path dropped from the desktop: a folder becomes a reference, a file is taken in. */
export async function takeInDroppedPath(
  target: IntakeTarget,
  path: string,
  invoke: Invoke = invokeUntyped,
): Promise<ChatAttachment> {
  const metadata = (await invoke("project_get_local_file_metadata", { path })) as { isDir?: unknown } | null;
  return metadata?.isDir === true ? folderReference(path) : takeInFile(target, path, invoke);
}

/**
 * Takes in a pasted or page-dropped file by writing its bytes into the
 * project under a name no entry of the folder has ("image (1).png" after
 * "image.png"). The listing may be out of date, so the file is created only
 * while nothing has the name; a name taken meanwhile moves on to the next.
 */
export async function takeInBrowserFile(
  target: IntakeTarget,
  file: Blob & { name?: string },
  untitledName: string,
  invoke: Invoke = invokeUntyped,
): Promise<ChatAttachment> {
  const wanted = file.name?.trim() || untitledName;
  const folder = targetDirectory(target, wanted);
  const listed = (await invoke("project_list_workspace_entries", {
    projectId: target.project.id,
    path: folder,
  })) as { name: string }[];
  const taken = new Set(Array.isArray(listed) ? listed.map((e) => e.name) : []);
  const contentBase64 = await base64OfBlob(file);
  for (;;) {
    const fileName = freeFileName(wanted, taken);
    try {
      const entry = (await invoke("project_create_workspace_file", {
        projectId: target.project.id,
        fileName,
        targetDirectory: folder,
        contentBase64,
        ifAbsent: true,
      })) as StoredEntry;
      return finish(target, entry.path, entry, { sourceKind: "browser_file", size: file.size }, invoke);
    } catch (failure) {
      if (!isRefusedWrite(failure)) throw failure;
      taken.add(fileName);
    }
  }
}
