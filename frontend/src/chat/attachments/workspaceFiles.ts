// Reading and writing the small JSON files the page keeps in a project
// (".mirevak/uploads/…"), through the project commands. A read tells a file
// that is not there from one that is there but cannot be read, so that a
// failed read never leads to replacing the file with a fresh document.

import { encodeTextBase64 } from "../../shared/lib/base64";

export type Invoke = (cmd: string, args: Record<string, unknown>) => Promise<unknown>;

const joinPath = (root: string, relative: string) => `${root.replace(/[\\/]+$/, "")}/${relative}`;

/** The file's text, null when there is no such file, or undefined when it exists but cannot be read. */
export async function readWorkspaceText(
  invoke: Invoke,
  project: { id: string; path: string },
  path: string,
): Promise<string | null | undefined> {
  try {
    const file = (await invoke("project_read_workspace_file", { projectId: project.id, path })) as {
      content?: unknown;
    };
    return typeof file?.content === "string" ? file.content : undefined;
  } catch {
    const exists = await invoke("project_get_local_file_metadata", { path: joinPath(project.path, path) }).then(
      () => true,
      () => false,
    );
    return exists ? undefined : null;
  }
}

/**
 * Writes over the file, or creates it in its folder when it is not there yet;
 * the create never replaces a file that is there after all (one the write
 * could not reach, or one made meanwhile): that fails instead.
 */
export async function writeWorkspaceText(
  invoke: Invoke,
  projectId: string,
  path: string,
  text: string,
  onCreate?: () => void,
): Promise<void> {
  await invoke("project_write_workspace_file", { projectId, path, content: text }).catch(() => {
    onCreate?.();
    const slash = path.lastIndexOf("/");
    return invoke("project_create_workspace_file", {
      projectId,
      fileName: path.slice(slash + 1),
      targetDirectory: slash < 0 ? null : path.slice(0, slash),
      contentBase64: encodeTextBase64(text),
      ifAbsent: true,
    });
  });
}

/** A file's bytes as Base64, encoded by the browser off the main thread. */
export function base64OfBlob(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => {
      const url = String(reader.result);
      resolve(url.slice(url.indexOf(",") + 1));
    };
    reader.onerror = () => reject(reader.error ?? new Error("the file could not be read"));
    reader.readAsDataURL(blob);
  });
}
