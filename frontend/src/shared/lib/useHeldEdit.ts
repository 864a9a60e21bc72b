// Unsaved edits kept by the page, keyed by what they edit, so an editor that
// closes or unmounts (its panel changed, its inspector closed) shows the edit
// again when it comes back. Each is in the register of unsaved edits while it
// differs from what was loaded, whether its editor is on screen or not.
import { useCallback, useEffect, useMemo, useRef, useSyncExternalStore } from "react";
import type { Translate } from "./textKeys";
import {
  askAbout,
  failedRefusal,
  holdUnsavedEdit,
  withdrawQuestion,
  type EditedThing,
  type LeaveReason,
  type SaveOutcome,
  type SaveRefusal,
  type UnsavedEdit,
} from "./unsavedEdits";

/**
 * A save of a held edit: done, or why not. A document that changed under the
 * edit comes with what it holds now (version null: it was deleted), which a
 * save again goes over; the editor need not be on screen to learn it.
 */
export type HeldSaveOutcome<T> = true | { why: SaveRefusal; now?: { value: T; version: string | null } };

export interface HeldEditSource<T> {
  thing: EditedThing;
  /** The project whose file the edit is saved into. */
  projectId: string;
  /** What is edited, unique in the page: its kind, project and name. */
  key: string;
  /** What the editor loaded: the value while nothing is edited. */
  loaded: T;
  /**
   * The loaded document's version, undefined while none is read. A new
   * version under an edit is offered to the user (save over it, or take the
   * new file); an editor that never gives one checks at save time.
   */
  version?: string | null;
  same(a: T, b: T): boolean;
  /**
   * The edit laid over a newer document: what the user changed since `base`
   * kept, everything else as `theirs` holds it. Without it the user's value
   * stands whole.
   */
  rebase?(base: T, mine: T, theirs: T): T;
  label(t: Translate): string;
  /** Writes the value over the document it was based on (`base`); a refusal keeps the edit. */
  save(value: T, base: T): Promise<HeldSaveOutcome<T>>;
}

interface Held<T> {
  value: T;
  /** What the edit started from, and that document's version. */
  loaded: T;
  version: string | null | undefined;
  /** The document was rewritten under the edit: what it holds now. */
  newer: { value: T; version: string | null | undefined } | null;
  /** The save of the edit on its way. */
  inFlight: Promise<SaveOutcome> | null;
  /** A save of the edit was refused or failed: a newer document is then always offered. */
  refused: boolean;
  /** The editor's latest way to save and name the edit, kept after it unmounts. */
  source: { current: HeldEditSource<T> };
  release(): void;
}

const held = new Map<string, Held<unknown>>();
const watchers = new Set<() => void>();
const notify = () => watchers.forEach((watcher) => watcher());
const subscribe = (watcher: () => void) => {
  watchers.add(watcher);
  return () => void watchers.delete(watcher);
};

const entryOf = <T>(key: string) => held.get(key) as Held<T> | undefined;

function put<T>(key: string, entry: Held<T>) {
  held.set(key, entry as Held<unknown>);
  notify();
}

function drop(key: string) {
  const entry = held.get(key);
  if (!entry) return;
  held.delete(key);
  entry.release();
  notify();
}

/** The edit over the newer document the user chose to keep it over: only what they changed goes over it. */
function overNewer<T>(entry: Held<T>): Held<T> {
  if (!entry.newer) return entry;
  const { value, version } = entry.newer;
  const rebase = entry.source.current.rebase;
  const mine = rebase ? rebase(entry.loaded, entry.value, value) : entry.value;
  return { ...entry, value: mine, loaded: value, version, newer: null, refused: false };
}

async function saveHeld<T>(key: string): Promise<SaveOutcome> {
  const held = entryOf<T>(key);
  if (!held) return true;
  // A save asked for while one is on its way waits for it: its refusal is
  // the answer, else what was typed since is saved too.
  if (held.inFlight) {
    const outcome = await held.inFlight;
    return outcome === true ? saveHeld<T>(key) : outcome;
  }
  // A save while a newer document waits writes the edit over that document.
  const entry = overNewer(held);
  const value = entry.value;
  const run = (async (): Promise<SaveOutcome> => {
    let outcome: HeldSaveOutcome<T>;
    try {
      outcome = await entry.source.current.save(value, entry.loaded);
    } catch (failure) {
      outcome = { why: failedRefusal(failure) };
    }
    const now = entryOf<T>(key);
    // Text typed while the save was on its way stays an edit of what was
    // saved; a save refused because the document changed leaves the new
    // version for the user to choose about.
    if (now && outcome === true && now.source.current.same(now.value, value)) drop(key);
    else if (now && outcome === true)
      put(key, {
        ...now,
        inFlight: null,
        refused: false,
        loaded: value,
        version: now.newer?.version ?? now.version,
        newer: null,
      });
    else if (now && outcome !== true)
      put(key, { ...now, inFlight: null, refused: true, newer: outcome.now ?? now.newer });
    return outcome === true ? true : outcome.why;
  })();
  put(key, { ...entry, inFlight: run });
  return run;
}

function start<T>(key: string, source: { current: HeldEditSource<T> }, value: T): Held<T> {
  const edit: UnsavedEdit = {
    thing: source.current.thing,
    projectId: source.current.projectId,
    label: (t) => source.current.label(t),
    save: () => saveHeld<T>(key),
    discard: () => drop(key),
  };
  const { loaded, version } = source.current;
  return {
    value,
    loaded,
    version,
    newer: null,
    inFlight: null,
    refused: false,
    source,
    release: holdUnsavedEdit(edit),
  };
}

/**
 * The one way an editor keeps what the user typed: the value shown (the
 * edit, or what was loaded), and the edit's life from typing to save or
 * discard.
 */
export function useHeldEdit<T>(source: HeldEditSource<T>) {
  const { key, loaded, version, same } = source;
  const latest = useRef(source);
  latest.current = source;
  const entry = useSyncExternalStore(subscribe, () => entryOf<T>(key));
  // The editor's newest save and label serve the edit even after it unmounts.
  useEffect(() => {
    const now = entryOf<T>(key);
    if (now) now.source.current = latest.current;
  });

  // A document read again under the edit: one that now holds what the user
  // typed ends the edit; one that changed elsewhere than what the editor
  // edits becomes the edit's base; another version is offered to the user once
  // no save of the edit is on its way; an edit begun before any read takes it
  // as its base. An editor that mounted over the edit and reads its base,
  // with the user's text typed back to it, shows that nothing is unsaved.
  useEffect(() => {
    const now = entryOf<T>(key);
    if (!now) return;
    if (version === undefined || version === now.version) {
      if (!now.inFlight && !now.newer && same(now.value, now.loaded) && same(loaded, now.loaded)) drop(key);
      return;
    }
    if (now.version === undefined) put(key, { ...now, loaded, version });
    else if (same(now.value, loaded) && !now.inFlight) drop(key);
    else if (!now.inFlight && !now.newer && !now.refused && same(loaded, now.loaded))
      put(key, overNewer({ ...now, newer: { value: loaded, version } }));
    else put(key, { ...now, newer: { value: loaded, version } });
  }, [key, loaded, version, same]);

  const set = useCallback(
    (next: T | ((value: T) => T)) => {
      const now = entryOf<T>(key);
      const base = now ? now.value : latest.current.loaded;
      const value = typeof next === "function" ? (next as (value: T) => T)(base) : next;
      if (!now) {
        if (!latest.current.same(value, latest.current.loaded))
          put(key, start(key, { current: latest.current }, value));
        return;
      }
      // Typed back to the edit's base, with no newer file waiting and the
      // editor showing that base as what it loaded: nothing is unsaved. An
      // editor that mounted over the edit and has not read its base yet keeps
      // the text as an edit: what it would show instead is not what the user typed.
      const { same } = now.source.current;
      if (!now.newer && !now.inFlight && same(value, now.loaded) && same(latest.current.loaded, now.loaded)) drop(key);
      else put(key, { ...now, value });
    },
    [key],
  );

  return {
    value: entry ? entry.value : loaded,
    /** What the edit began from (what was loaded while nothing is edited). */
    base: entry ? entry.loaded : loaded,
    dirty: entry !== undefined,
    saving: Boolean(entry?.inFlight),
    /** What the document holds now, rewritten under the edit, until the user chooses. */
    changed: entry && !entry.inFlight && entry.newer ? entry.newer.value : null,
    /** The document under the edit was deleted since the edit began. */
    deleted: Boolean(entry && !entry.inFlight && entry.newer && entry.newer.version === null),
    set,
    /** Saves the edit; true once written (a refusal is said where the editor shows it). */
    save: useCallback(() => saveHeld<T>(key).then((outcome) => outcome === true), [key]),
    /** The user goes on editing over the document as it is now: a save later writes over it. */
    keepOverChanged: useCallback(() => {
      const now = entryOf<T>(key);
      if (now?.newer && !now.inFlight) put(key, overNewer(now));
    }, [key]),
    discard: useCallback(() => drop(key), [key]),
  };
}

/**
 * The place in the register of an editor whose text the page already keeps
 * for as long as the editor lives (the desktop's open file): registered while
 * `dirty`; `ask` goes on at once when nothing is unsaved, else once the page's
 * question about it is answered save or discard. A question still open when the editor goes away is answered
 * "stay".
 */
export function useUnsavedEdit(dirty: boolean, edit: UnsavedEdit) {
  const latest = useRef(edit);
  latest.current = edit;
  const dirtyNow = useRef(dirty);
  dirtyNow.current = dirty;
  const { thing, projectId } = edit;
  const stable = useMemo<UnsavedEdit>(
    () => ({
      thing,
      projectId,
      label: (t) => latest.current.label(t),
      save: () => latest.current.save(),
      discard: () => latest.current.discard(),
    }),
    [thing, projectId],
  );
  useEffect(() => (dirty ? holdUnsavedEdit(stable) : undefined), [dirty, stable]);
  useEffect(() => () => withdrawQuestion(stable), [stable]);
  return useCallback(
    (reason: LeaveReason | "open", go: () => void) => {
      if (!dirtyNow.current) return go();
      void askAbout(stable, reason).then((ahead) => ahead && go());
    },
    [stable],
  );
}

/** Every held edit, for a test's clean start. */
export const dropHeldEdits = () => [...held.keys()].forEach(drop);
