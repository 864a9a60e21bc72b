// The page's one way to read and write a project's text files that the agent
// (or the user, in another program) may also write.
//
// A read answers the text with its form (a leading byte-order mark, CRLF or
// LF line ends) and the version the native side saw; a write puts the text
// back in the form of the file it replaces and replaces it only while the
// file still holds that version, or creates it only while nothing has its
// name. A change made in between is refused and handed back, never written
// over; a file that cannot be read as text is reported and kept; and a
// file the index does not list is read like any other, never taken as absent.
import { errorMessageOf, invokeCommand, saysRefusal, type WorkspaceFilePreview } from "../../bridge";
import { encodeTextBase64 } from "./base64";
import { readProjectDocument } from "./projectText";
import { decodeText, inFormOf } from "./textForm";

export { decodeText, encodeText, inFormOf, textFormOf, type TextForm } from "./textForm";

/** What the page read of a file before it changed it. */
export type ReadStamp = Pick<WorkspaceFilePreview, "path" | "content" | "modifiedAt" | "version">;

/** A file that was not there when the page looked. */
export interface AbsentFile {
  path: string;
  absent: true;
}

export type TextRead =
  | { kind: "text"; file: WorkspaceFilePreview; text: string }
  | { kind: "absent"; path: string }
  | { kind: "unreadable"; path: string; error: string };

/** The file commands of one project; each rejects on failure. */
export interface WorkspaceFiles {
  read(path: string): Promise<WorkspaceFilePreview>;
  /** Replaces the file, with a version only while it still holds that version. */
  write(path: string, content: string, expectedVersion: string | null): Promise<WorkspaceFilePreview>;
  /** Creates the file only while nothing has its name. */
  create(path: string, content: string): Promise<unknown>;
}

/** Whether a failed read says the file (or a folder on its way) is not there. */
export const isAbsentFailure = (failure: unknown): boolean => errorMessageOf(failure).includes("(os error 2)");

/**
 * Whether a failed write was refused because another writer got there first: the file changed since it
 * was read, or something has the name of a file to create.
 */
export const isRefusedWrite = (failure: unknown): boolean => {
  const text = errorMessageOf(failure);
  return saysRefusal(text, "fileChanged") || saysRefusal(text, "fileExists");
};

/** The arguments of the native create that makes `path` only while nothing has its name. */
export function createIfAbsentArgs(projectId: string, path: string, content: string) {
  const slash = path.lastIndexOf("/");
  return {
    projectId,
    fileName: path.slice(slash + 1),
    ...(slash > 0 ? { targetDirectory: path.slice(0, slash) } : {}),
    contentBase64: encodeTextBase64(content),
    ifAbsent: true,
  };
}

/**
 * How much of a file the native side reads (for a write, in its answer). The
 * page's own documents (settings, canvases, records, prompts) are read whole,
 * up to the project document limit: a reader given part of one would take it
 * for a different document. The files panel shows and edits a file only up to
 * the viewer's smaller preview limit; a larger one is shown as too large to
 * preview, and a save that makes it larger is answered without its text.
 */
export type TextLimit = "document" | "preview";

/** A project's files through the native commands. */
export function projectFiles(projectId: string, limit: TextLimit = "document"): WorkspaceFiles {
  const asDocument = limit === "document" ? { asDocument: true } : {};
  return {
    read: (path) => invokeCommand("project_read_workspace_file", { projectId, path, ...asDocument }),
    write: (path, content, expectedVersion) =>
      invokeCommand("project_write_workspace_file", {
        projectId,
        path,
        content,
        ...(expectedVersion === null ? {} : { expectedVersion }),
        ...asDocument,
      }),
    create: (path, content) =>
      invokeCommand("project_create_workspace_file", createIfAbsentArgs(projectId, path, content)),
  };
}

/** Reads a file: its text, or that it is absent, or why it cannot be read as text. */
export async function readTextFile(files: WorkspaceFiles, path: string): Promise<TextRead> {
  try {
    const file = await files.read(path);
    if (file.previewKind !== "text")
      return { kind: "unreadable", path: file.path, error: `not a text file (${file.previewKind})` };
    return { kind: "text", file, text: decodeText(file.content) };
  } catch (failure) {
    if (isAbsentFailure(failure)) return { kind: "absent", path };
    return { kind: "unreadable", path, error: errorMessageOf(failure) };
  }
}

/** A project document that is there but could not be read, and the native side's reason. */
export interface RefusedDocument {
  path: string;
  error: string;
}

/** A project document as read: its file, nothing when it is absent, or why it was refused. */
export interface DocumentRead {
  file: WorkspaceFilePreview | null;
  refused: RefusedDocument | null;
}

/**
 * Reads a project document whole. One that is there but refused (over the
 * document limit, not UTF-8, unreadable) is reported with its reason, never
 * taken as absent.
 */
export async function readDocumentOrRefusal(projectId: string, path: string): Promise<DocumentRead> {
  try {
    return { file: await readProjectDocument(projectId, path), refused: null };
  } catch (failure) {
    if (isAbsentFailure(failure)) return { file: null, refused: null };
    return { file: null, refused: { path, error: errorMessageOf(failure) } };
  }
}

/** The error a writer shows for a file it will not replace. */
export class UnreadableFileError extends Error {
  constructor(
    readonly path: string,
    readonly reason: string,
  ) {
    super(`${path}: ${reason}`);
  }
}

/** The file's text; an absent file is null, an unreadable one throws UnreadableFileError. */
export async function readTextOrAbsent(
  files: WorkspaceFiles,
  path: string,
): Promise<(TextRead & { kind: "text" }) | null> {
  const read = await readTextFile(files, path);
  if (read.kind === "unreadable") throw new UnreadableFileError(read.path, read.error);
  return read.kind === "text" ? read : null;
}

export type GuardedWriteResult =
  | { kind: "written"; file: WorkspaceFilePreview }
  /**
   * Another writer got there first; `current` is the file now (null when it is
   * gone, which `gone` tells).
   */
  | { kind: "changed"; path: string; current: WorkspaceFilePreview | null; gone?: boolean };

const isAbsent = (base: ReadStamp | AbsentFile): base is AbsentFile => "absent" in base;

/** What a refused write found: the file now; one there but unreadable throws UnreadableFileError. */
async function changed(files: WorkspaceFiles, path: string): Promise<GuardedWriteResult> {
  const now = await readTextFile(files, path);
  // A file there that cannot be read was not "changed": its reason is what the user needs.
  if (now.kind === "unreadable") throw new UnreadableFileError(now.path, now.error);
  return { kind: "changed", path, current: now.kind === "text" ? now.file : null, gone: now.kind === "absent" };
}

/**
 * Writes `content` over the file `base` was read from, in that file's form
 * (byte-order mark, line ends), unless the file changed since; or creates the
 * file `base` found absent, unless something has its name now. A failure other
 * than such a refusal is thrown, and so is a refusal over a file that is
 * there but cannot be read (UnreadableFileError): nothing is written then.
 */
export async function guardedWrite(
  files: WorkspaceFiles,
  base: ReadStamp | AbsentFile,
  content: string,
): Promise<GuardedWriteResult> {
  try {
    if (isAbsent(base)) {
      await files.create(base.path, content);
      const made = await files.read(base.path);
      return { kind: "written", file: made };
    }
    let version = base.version ?? null;
    if (version === null) {
      // A stamp without a version: the file as it is now must be what was read.
      const now = await files.read(base.path);
      if (now.content !== base.content) return { kind: "changed", path: base.path, current: now };
      version = now.version ?? null;
    }
    if (version === null) throw new Error(`${base.path}: no version to write against`);
    return { kind: "written", file: await files.write(base.path, inFormOf(base.content, content), version) };
  } catch (failure) {
    if (isRefusedWrite(failure)) return changed(files, base.path);
    throw failure;
  }
}
