// Saving the redraw project's settings into project_config.json. The agent's
// scripts read and write the same file, so a save rewrites only its own
// members, creates the file only when the listing shows none, never replaces
// a file it failed to read, and does not write over a change made since it
// read the file.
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

/** Reads the configuration when the listing holds it, else creates it from `fresh()`. */
async function editOrCreate(
  { io, loaded, entries }: ConfigSaveContext,
  edit: (file: WorkspaceFilePreview) => ConfigWriteResult,
  fresh: () => ConfigWriteResult,
): Promise<WorkspaceFilePreview> {
  const path = loaded?.path ?? redrawConfigFileName;
  const listed = entries.some((entry) => !entry.isDir && lower(entry.path) === lower(path));
  if (listed) {
    const file = await io.read(path);
    return writeUnlessChanged(io, file, contentOf(edit(file)));
  }
  const created = await io.create(redrawConfigFileName, "", encodeTextBase64(contentOf(fresh())));
  // Another writer got there first: the new file went elsewhere, theirs stays.
  if (lower(created.path) !== lower(redrawConfigFileName)) throw new ConfigChangedError(null);
  return io.read(redrawConfigFileName);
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
