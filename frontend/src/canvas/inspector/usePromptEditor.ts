// The inspector's prompt editor: finds the prompt in the project's files,
// reads them again when one of them changes on disk, and saves the user's
// text back where it came from. A save never writes over a file that changed
// since the edit began: the user's text stays, and the user says whether it
// goes over the new file.
import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import type { WorkspaceFilePreview } from "../../bridge";
import { shownError } from "../../shared/lib/nativeRefusals";
import type { Translate } from "../../shared/lib/textKeys";
import {
  guardedWrite,
  projectFiles,
  readDocumentOrRefusal,
  type ReadStamp,
  type RefusedDocument,
} from "../../shared/lib/textFile";
import { CANVAS_CONFIG_FILES } from "../documentKeys";
import type { WorkspaceEntry } from "../media";
import { normalizePath } from "../names";
import type { JsonRecord } from "../tolerantJson";
import {
  definitionRecordOf,
  findPrompt,
  savePrompt,
  type InspectorSelection,
  type PromptSource,
} from "./promptSources";
import { savePromptFile } from "./promptFileSave";
import { resolvePromptState, type PromptSearch } from "./promptState";
import { standalonePromptPath } from "./standalonePrompt";
import { useHeldEdit, type HeldSaveOutcome } from "../../shared/lib/useHeldEdit";
import { changedRefusal, deletedRefusal, failedRefusal } from "../../shared/lib/unsavedEdits";
import { projectStyleOf, systemPromptOf } from "./systemPrompts";

const K = "agent.desktop.skillCanvas.assetCanvas";

/** A redraw canvas action as the workflow script answers it. */
export type InspectorCanvasAction = (request: {
  action: string;
  payload: Record<string, unknown>;
}) => Promise<{ ok: boolean; errors?: string[] }>;

export type SaveStatus = "idle" | "saving" | "saved" | "error";

/** A save stopped because the file changed on disk; `current` is the file as it is now. */
export class PromptFileChanged extends Error {
  constructor(readonly current: WorkspaceFilePreview | null) {
    super(`${current?.path ?? "The prompt file"} changed on disk since it was read`);
  }
}

/**
 * The user's text and the version of its file it was typed over; `deleted`:
 * that file was deleted since, and a save writes it back as it was read with
 * the user's text in it.
 */
interface PromptEdit {
  text: string;
  stamp: ReadStamp | null;
  deleted?: boolean;
}
const sameText = (a: PromptEdit, b: PromptEdit) => a.text === b.text;
// The user's text goes over the file as it is now, or, the file deleted, over the file as it was read.
const overNewer = (base: PromptEdit, mine: PromptEdit, theirs: PromptEdit): PromptEdit =>
  theirs.stamp === null && base.stamp
    ? { text: mine.text, stamp: base.stamp, deleted: true }
    : { text: mine.text, stamp: theirs.stamp };

interface Loaded extends PromptSearch {
  /** The source file as it was read, what a save is checked against. */
  stamp: ReadStamp | null;
  /** The files searched that are there but could not be read, with the reasons. */
  refused: RefusedDocument[];
}

const NO_REFUSALS: RefusedDocument[] = [];

const stampOf = (file: WorkspaceFilePreview): ReadStamp => ({
  path: file.path,
  content: file.content,
  modifiedAt: file.modifiedAt,
  version: file.version,
});

/** Reads the candidates in order: the first filled prompt, and the definition record for the system prompt. */
async function searchPrompt(
  projectId: string,
  candidates: readonly string[],
  selection: InspectorSelection,
): Promise<Loaded> {
  const refused: RefusedDocument[] = [];
  const readFile = async (path: string) => {
    const read = await readDocumentOrRefusal(projectId, path);
    if (read.refused) refused.push(read.refused);
    return read;
  };
  let configText: string | null = null;
  for (const path of CANVAS_CONFIG_FILES) {
    const read = await readFile(path);
    // A refused settings file is not passed over for another file's settings.
    if (read.refused) break;
    configText = read.file?.content ?? null;
    if (configText !== null) break;
  }
  let record: JsonRecord | null = null;
  let loaded: PromptSearch["loaded"] = null;
  let recordSource: PromptSource | null = null;
  const read = new Map<string, WorkspaceFilePreview>();
  for (const path of candidates) {
    const { file } = await readFile(path);
    if (!file) continue;
    read.set(normalizePath(path), file);
    record ??= definitionRecordOf(file.content, selection);
    if (!loaded) {
      const found = findPrompt(path, file.content, selection);
      if (found?.text.trim()) loaded = found;
      else recordSource ??= found?.source ?? null;
    }
    if (loaded && record) break;
  }
  const sourcePath = (loaded?.source ?? recordSource)?.path;
  const file = sourcePath ? read.get(normalizePath(sourcePath)) : undefined;
  return {
    loaded,
    recordSource,
    system: systemPromptOf(selection, record, projectStyleOf(configText)),
    stamp: file ? stampOf(file) : null,
    refused,
  };
}

/** Path, size and time of each file the prompt depends on: a change of any reloads it. */
export function promptFilesKey(paths: readonly string[], entries: readonly WorkspaceEntry[] | undefined): string {
  const byPath = new Map((entries ?? []).map((entry) => [normalizePath(entry.path), entry]));
  return paths
    .map((path) => {
      const entry = byPath.get(normalizePath(path));
      return `${path}\t${entry?.size ?? ""}\t${entry?.modifiedAt ?? ""}`;
    })
    .join("\n");
}

export function usePromptEditor(input: {
  selection: InspectorSelection;
  projectId: string;
  candidates: readonly string[];
  entries?: readonly WorkspaceEntry[];
  onRunRedrawCanvasAction?: InspectorCanvasAction;
  onPromptSaved?(saved: { path: string; file?: WorkspaceFilePreview; text: string }): void;
}) {
  const { selection, projectId, candidates, entries, onRunRedrawCanvasAction, onPromptSaved } = input;
  const { t } = useTranslation();
  const [loading, setLoading] = useState(selection.promptEnabled);
  const [source, setSource] = useState<PromptSource | null>(null);
  const [stamp, setStamp] = useState<ReadStamp | null>(null);
  const [refused, setRefused] = useState<RefusedDocument[]>(NO_REFUSALS);
  // What the editor shows while nothing is edited: the prompt as saved, or the one offered.
  const [saved, setSaved] = useState("");
  // The user's text lives in the page's store, keyed by the picture: an
  // inspector closed and opened again shows it, and every way out asks about it.
  const loadedEdit = useMemo(() => ({ text: saved, stamp }), [saved, stamp]);
  const held = useHeldEdit<PromptEdit>({
    thing: "picturePrompt",
    projectId,
    key: `picturePrompt\n${projectId}\n${selection.id}\n${candidates.join("\n")}`,
    loaded: loadedEdit,
    // Until the file is read the editor knows no version: one mounted over a held edit waits for it.
    version: loading ? undefined : (stamp?.version ?? null),
    same: sameText,
    rebase: overNewer,
    label: (tr) => tr(`${K}.promptOf`, { name: selection.assetName }),
    save: (edit) => persist(edit),
  });
  const { text } = held.value;
  const dirty = held.dirty;
  const dirtyRef = useRef(dirty);
  dirtyRef.current = dirty;
  // What the workflow would write for this asset, offered back after edits.
  const [generated, setGenerated] = useState("");
  const [status, setStatus] = useState<SaveStatus>("idle");
  // Why the save failed, said in the page's language of the moment (it may change while shown).
  const [errorOf, setError] = useState<(t: Translate) => string>(() => () => "");
  // A save refused because the file changed reads it again: the new version is offered against the edit.
  const [reads, setReads] = useState(0);

  const watched = useMemo(
    () => [...candidates, ...CANVAS_CONFIG_FILES, standalonePromptPath(selection)].filter(Boolean),
    [candidates, selection],
  );
  const filesKey = promptFilesKey(watched, entries);
  useEffect(() => {
    if (!selection.promptEnabled) return;
    let live = true;
    void (async () => {
      const search: Loaded = selection.storyboard
        ? { loaded: null, recordSource: null, system: "", stamp: null, refused: NO_REFUSALS }
        : await searchPrompt(projectId, candidates, selection);
      if (!live) return;
      const state = resolvePromptState(selection, search);
      // A reload while the user edits keeps their text (the held edit carries
      // the version it was based on) and where it is saved; the file as read
      // is what "unchanged" means, and a new version of it is offered against the edit.
      const editing = dirtyRef.current;
      setSource((shown) => (editing && shown ? shown : state.source));
      setGenerated((shown) => (editing && shown ? shown : state.generated));
      setStamp(search.stamp);
      setRefused(search.refused.length ? search.refused : NO_REFUSALS);
      setSaved(state.text);
      setLoading(false);
    })();
    return () => {
      live = false;
    };
    // filesKey stands for the files read here: a change on disk reads them again.
  }, [candidates, projectId, selection, filesKey, reads]);

  const files = projectFiles(projectId);
  const write = async (
    target: PromptSource,
    base: ReadStamp | null,
    text: string,
  ): Promise<WorkspaceFilePreview | undefined> => {
    const story = selection.storyboard;
    if (target.target === "group-storyboard-record" && story) {
      if (!onRunRedrawCanvasAction) throw new Error(t(`${K}.promptSaveFailed`));
      const result = await onRunRedrawCanvasAction({
        action: "set-group-storyboard-prompt",
        payload: { episode: story.episode, group: story.group, prompt: text },
      });
      if (!result.ok) throw new Error(result.errors?.[0] || t(`${K}.promptSaveFailed`));
      return undefined;
    }
    const written = await savePromptFile(files, target, base, selection, text);
    if (written.kind === "changed") throw new PromptFileChanged(written.current);
    return written.file;
  };

  /** The deleted file made again as it was read, with the user's text, only while nothing has its name. */
  const writeBack = async (base: ReadStamp, text: string) => {
    const content = savePrompt(base.content, { ...source!, path: base.path }, selection, text);
    if (!content.ok) throw new Error(content.error);
    const written = await guardedWrite(files, { path: base.path, absent: true }, content.content);
    if (written.kind === "changed") throw new PromptFileChanged(written.current);
    return written.file;
  };

  /** Writes the text over the version it was based on (or the changed file the user agreed to write over). */
  const persist = async ({ text, stamp: base, deleted }: PromptEdit): Promise<HeldSaveOutcome<PromptEdit>> => {
    if (!source) return { why: (tr) => tr(`${K}.promptSaveFailed`) };
    setStatus("saving");
    setError(() => () => "");
    try {
      const file = deleted && base ? await writeBack(base, text) : await write(source, base, text);
      setSaved(text);
      if (!generated) setGenerated(text);
      setSource({ ...source, exists: true });
      if (file) setStamp(stampOf(file));
      setStatus("saved");
      onPromptSaved?.({ path: source.path, file, text });
      return true;
    } catch (failure) {
      setStatus("error");
      if (failure instanceof PromptFileChanged && failure.current) {
        // Explained here by the question that follows, and by the page's question when asked from elsewhere.
        setError(() => () => "");
        setReads((n) => n + 1);
        const current = failure.current;
        return {
          why: changedRefusal(current.path),
          now: {
            value: { text: findPrompt(current.path, current.content, selection)?.text ?? "", stamp: stampOf(current) },
            version: current.version ?? "",
          },
        };
      }
      // A prompt file gone from disk cannot take the prompt: its record went with it.
      if (failure instanceof PromptFileChanged) {
        // Deleted under the edit: a save again writes the file back.
        setError(() => () => "");
        return {
          why: deletedRefusal(base?.path ?? source.path),
          now: { value: { text: "", stamp: null }, version: null },
        };
      }
      setError(() => (tr: Translate) => shownError(failure, tr));
      return { why: failedRefusal(failure) };
    }
  };

  return {
    loading,
    /** The files the prompt is searched in that are there but could not be read. */
    refused,
    source,
    text,
    dirty,
    generated,
    status,
    error: errorOf(t as Translate),
    /** The prompt as the file holds it now, rewritten under the edit, while the user decides. */
    changed: held.changed?.text ?? null,
    /** The file was deleted under the edit. */
    deleted: held.deleted,
    /** The file the edit was typed over, kept while it is deleted. */
    path: held.base.stamp?.path ?? source?.path ?? "",
    edit: (value: string) => {
      held.set((edit) => ({ ...edit, text: value }));
      if (status !== "saving") setStatus("idle");
    },
    restoreSystem: () => held.set((edit) => ({ ...edit, text: generated })),
    /** The canvas rewrote the prompt in the file. */
    replaceSaved: (value: string) => {
      setSaved(value);
      held.discard();
    },
    /** Saves the text; one not edited is written too, when its file does not exist yet. */
    save: () => (held.dirty ? held.save() : persist({ text, stamp }).then((outcome) => outcome === true)),
    /** The user's text goes over the changed file. */
    overwriteChanged: () => held.save(),
    /** The user's text is dropped for the changed file. */
    takeChanged: () => held.discard(),
    /** The user goes on editing over the changed file. */
    keepEditing: () => held.keepOverChanged(),
  };
}
