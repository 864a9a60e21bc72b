// The project document's text after the settings changed. Only the members the
// settings own are replaced in the stored text, so everything else the agent
// or the user put there keeps its place, its spacing and its number lexemes.
// A document that is not a JSON object is never written over: whatever it
// holds would be lost.
import { setJsonMembers, type JsonEditResult } from "../shared/lib/jsonEdit";
import type { WorkspaceFilePreview } from "../bridge";
import { isPlainObject, normalizeProjectPath, parseJsonText } from "../shared/lib/projectPath";
import { guardedWrite, readTextOrAbsent, type GuardedWriteResult, type WorkspaceFiles } from "../shared/lib/textFile";
import { decodeText } from "../shared/lib/textForm";
import { writeDramaProjectConfig, type DramaProjectConfig, type DramaSetting } from "./model/projectConfig";

const withFinalLineFeed = (text: string) => (text.endsWith("\n") ? text : `${text}\n`);

export function projectConfigText(
  config: DramaProjectConfig,
  currentText: string,
  projectName: string,
  changed?: readonly DramaSetting[],
): JsonEditResult {
  const text = decodeText(currentText);
  if (text.trim() === "")
    return { ok: true, text: withFinalLineFeed(writeDramaProjectConfig(config, "", projectName)) };
  let current: unknown;
  try {
    current = parseJsonText(text);
  } catch (error) {
    return { ok: false, error: (error as Error).message };
  }
  if (!isPlainObject(current)) return { ok: false, error: "the document is not a JSON object" };
  const written = writeDramaProjectConfig(config, text, projectName, changed);
  const next = JSON.parse(written) as Record<string, unknown>;
  const edits: [string, unknown][] = [["projectConfig", next.projectConfig]];
  if (current.projectName === undefined) edits.unshift(["projectName", next.projectName]);
  const edited = setJsonMembers(text, edits);
  // The whole document written anew still holds every member; only their spelling may change.
  return { ok: true, text: withFinalLineFeed(edited.ok ? edited.text : written) };
}

/**
 * Saves the settings into the project document at `path`: over the document
 * as the page read it (`loaded`), else as it is now, or as a new document
 * while nothing has its name. A document that cannot be read throws
 * UnreadableFileError; one that is not a JSON object answers "invalid";
 * neither is written over, nor is a change another writer made meanwhile.
 * With `changed`, an existing document gets only those settings; the rest
 * keep what it holds. A new document gets them all.
 */
export async function saveDramaProjectConfig(
  files: WorkspaceFiles,
  path: string,
  loaded: WorkspaceFilePreview | null,
  config: DramaProjectConfig,
  projectName: string,
  changed?: readonly DramaSetting[],
): Promise<GuardedWriteResult | { kind: "invalid"; error: string }> {
  const base =
    loaded && normalizeProjectPath(loaded.path) === path
      ? loaded
      : ((await readTextOrAbsent(files, path))?.file ?? null);
  if (base) {
    const content = projectConfigText(config, base.content, projectName, changed);
    if (!content.ok) return { kind: "invalid", error: content.error };
    return guardedWrite(files, base, content.text);
  }
  // The new document starts from the settings file the project used so far, when that one parses.
  const fromLoaded = projectConfigText(config, loaded?.content ?? "", projectName);
  const content = fromLoaded.ok ? fromLoaded : projectConfigText(config, "", projectName);
  return guardedWrite(files, { path, absent: true }, content.ok ? content.text : "");
}
