// Saving the redraw project's settings into project_config.json. The agent's
// scripts read and write the same file, so a save reads the file first and
// rewrites only its own members in the file's own form; it creates the file
// only when the read finds nothing there (and then only while nothing has its
// name), never over a file it cannot read, and never over a change made since
// the read (for the style prompt, the read the user's edit was based on).
import type { TOptions } from "i18next";
import type { WorkspaceFilePreview } from "../../bridge/records";
import { i18next } from "../../locales";
import { guardedWrite, readTextOrAbsent, type AbsentFile, type WorkspaceFiles } from "../../shared/lib/textFile";
import type { RedrawExecutionPolicy } from "../executionPolicy";
import {
  newRedrawProjectConfig,
  redrawConfigFileName,
  withRedrawAspectRatio,
  withRedrawExecutionPolicy,
  withRedrawStylePrompt,
  type ConfigWriteResult,
  type RedrawAspectKey,
} from "../projectConfig";
import { redrawTextKey, type RedrawTextName } from "./controlParts";

/** The file commands a save uses; each rejects on failure. */
export type ConfigFileIo = WorkspaceFiles;

/** The file changed since it was read; `current` is what it holds now. */
export class ConfigChangedError extends Error {
  constructor(readonly current: WorkspaceFilePreview | null) {
    super(text("configChangedElsewhere"));
  }
}

export interface ConfigSaveContext {
  io: ConfigFileIo;
  /** The configuration the page has loaded for this project, if any. */
  loaded: WorkspaceFilePreview | null;
}

const text = (key: RedrawTextName, options?: TOptions) => i18next.t(redrawTextKey(key), options);

const contentOf = (result: ConfigWriteResult): string => {
  if (!result.ok) throw new Error(result.error);
  return result.text;
};

async function writeUnlessChanged(
  io: ConfigFileIo,
  base: WorkspaceFilePreview | AbsentFile,
  content: string,
): Promise<WorkspaceFilePreview> {
  const result = await guardedWrite(io, base, content);
  if (result.kind === "changed") throw new ConfigChangedError(result.current);
  return result.file;
}

/** The configuration as it is now; a file that cannot be read throws UnreadableFileError and is kept. */
const readNow = (io: ConfigFileIo, path: string) => readTextOrAbsent(io, path);

/** Edits the configuration when it is there, else creates it from `fresh()`. */
async function editOrCreate(
  { io, loaded }: ConfigSaveContext,
  edit: (file: WorkspaceFilePreview) => ConfigWriteResult,
  fresh: () => ConfigWriteResult,
): Promise<WorkspaceFilePreview> {
  const path = loaded?.path ?? redrawConfigFileName;
  const now = await readNow(io, path);
  if (!now) return writeUnlessChanged(io, { path, absent: true }, contentOf(fresh()));
  return writeUnlessChanged(io, now.file, contentOf(edit(now.file)));
}

/**
 * Writes the style prompt over the configuration as the page loaded it: the
 * prompt was edited over that version, so a change since is the user's to
 * choose about (ConfigChangedError), never written over.
 */
export async function saveRedrawStylePrompt(context: ConfigSaveContext, prompt: string): Promise<WorkspaceFilePreview> {
  if (!context.loaded) throw new Error(text("targetStyleConfigUnavailable"));
  return writeUnlessChanged(context.io, context.loaded, contentOf(withRedrawStylePrompt(context.loaded, prompt)));
}

export function saveRedrawAspectRatio(context: ConfigSaveContext, key: RedrawAspectKey): Promise<WorkspaceFilePreview> {
  return editOrCreate(
    context,
    (file) => withRedrawAspectRatio(file, key),
    () => withRedrawAspectRatio(null, key),
  );
}

export function saveRedrawExecutionPolicy(
  context: ConfigSaveContext,
  policy: RedrawExecutionPolicy,
): Promise<WorkspaceFilePreview> {
  return editOrCreate(
    context,
    (file) => withRedrawExecutionPolicy(file, policy),
    () => ({ ok: true, text: newRedrawProjectConfig(policy) }),
  );
}
