// Saving the redraw project's settings into project_config.json. The agent's
// scripts read and write the same file, so a save reads the file first and
// rewrites only its own members; it creates the file only when it cannot be
// read and the listing does not show it either (the create command replaces
// an existing file), and it does not write over a change made since the read.
import type { TOptions } from "i18next";
import type { WorkspaceEntry, WorkspaceFilePreview } from "../../bridge/records";
import { i18next } from "../../locales";
import { encodeTextBase64 } from "../../shared/lib/base64";
import { guardedWrite, type WorkspaceFiles } from "../../shared/lib/guardedWrite";
import { normalizeProjectPath } from "../../shared/lib/projectPath";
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
export interface ConfigFileIo extends WorkspaceFiles {
  create(fileName: string, targetDirectory: string, contentBase64: string): Promise<WorkspaceEntry>;
}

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
  /** The project's current listing. */
  entries: WorkspaceEntry[];
}

const text = (key: RedrawTextName, options?: TOptions) => i18next.t(redrawTextKey(key), options);

const contentOf = (result: ConfigWriteResult): string => {
  if (!result.ok) throw new Error(result.error);
  return result.text;
};

async function writeUnlessChanged(
  io: ConfigFileIo,
  base: WorkspaceFilePreview,
  content: string,
): Promise<WorkspaceFilePreview> {
  const result = await guardedWrite(io, base, content);
  if (result.kind === "changed") throw new ConfigChangedError(result.current);
  return result.file;
}

const lower = (path: string) => normalizeProjectPath(path).toLowerCase();

/** Edits the configuration when it can be read, else creates it from `fresh()`. */
async function editOrCreate(
  { io, loaded, entries }: ConfigSaveContext,
  edit: (file: WorkspaceFilePreview) => ConfigWriteResult,
  fresh: () => ConfigWriteResult,
): Promise<WorkspaceFilePreview> {
  const path = loaded?.path ?? redrawConfigFileName;
  let file: WorkspaceFilePreview;
  try {
    file = await io.read(path);
  } catch (error) {
    // A file that exists but cannot be read is the agent's: report, never replace it.
    if (entries.some((entry) => !entry.isDir && lower(entry.path) === lower(path))) throw error;
    await io.create(redrawConfigFileName, "", encodeTextBase64(contentOf(fresh())));
    return io.read(redrawConfigFileName);
  }
  return writeUnlessChanged(io, file, contentOf(edit(file)));
}

export async function saveRedrawStylePrompt(context: ConfigSaveContext, prompt: string): Promise<WorkspaceFilePreview> {
  if (!context.loaded) throw new Error(text("targetStyleConfigUnavailable"));
  const file = await context.io.read(context.loaded.path);
  return writeUnlessChanged(context.io, file, contentOf(withRedrawStylePrompt(file, prompt)));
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
