// Saving the inspector's prompt into the file it came from, through the
// guarded text-file writes: the file keeps its form and whatever another
// writer put there since the inspector read it.
import {
  guardedWrite,
  readTextOrAbsent,
  type GuardedWriteResult,
  type ReadStamp,
  type WorkspaceFiles,
} from "../../shared/lib/textFile";
import { normalizePath } from "../names";
import { savePrompt, type InspectorSelection, type PromptSource } from "./promptSources";

/**
 * Writes `text` as the prompt of `target`: over `base` when that is the
 * file read, else over the file as it is now; a standalone prompt file that
 * was not there is created only while nothing has its name. A file that
 * cannot be read throws UnreadableFileError; one that no longer holds the
 * prompt's record throws.
 */
export async function savePromptFile(
  files: WorkspaceFiles,
  target: PromptSource,
  base: ReadStamp | null,
  selection: InspectorSelection,
  text: string,
): Promise<GuardedWriteResult> {
  if (target.target === "standalone-character-prompt" && target.exists === false)
    return guardedWrite(files, { path: target.path, absent: true }, text);
  let read = base && normalizePath(base.path) === normalizePath(target.path) ? base : null;
  if (!read) {
    const now = await readTextOrAbsent(files, target.path);
    // Gone since the prompt was found there: nothing to write into.
    if (!now) return { kind: "changed", path: target.path, current: null };
    read = now.file;
  }
  const result = savePrompt(read.content, target, selection, text);
  if (!result.ok) throw new Error(result.error);
  return guardedWrite(files, read, result.content);
}
