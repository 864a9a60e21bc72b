// Edits the user typed and has not saved. Every way out that would drop one
// asks first, through one question the page shows (save, discard or keep
// editing): closing the editor, another project, signing out, the window
// closing, deleting the edit's project or leaving its conversation for good;
// a reload or a navigation away gets the browser's own question, the only one
// a page may ask then.
import { shownError } from "./nativeRefusals";
import type { Translate } from "./textKeys";

/** Why the page is about to drop what an editor shows. */
export type LeaveReason =
  "close" | "project" | "window" | "signOut" | "deleteProject" | "deleteConversation" | "archiveConversation";

/** What an editor edits; every editor's unsaved edit is one of these. */
export const editedThings = ["file", "projectSettings", "picturePrompt"] as const;
export type EditedThing = (typeof editedThings)[number];

/** An unsaved edit as the page's question shows and settles it. */
export interface UnsavedEdit {
  thing: EditedThing;
  /** The project whose file the edit is saved into. */
  projectId: string;
  /** What the question names (a file, a picture's prompt), in the page's language of the moment. */
  label(t: Translate): string;
  /**
   * True once written; else why not, which the question says (the editor may
   * not be on screen), and the edit stays.
   */
  save(): Promise<SaveOutcome>;
  discard(): void;
}

/** Why a save was not done, in the page's language of the moment. */
export type SaveRefusal = (t: Translate) => string;
export type SaveOutcome = true | SaveRefusal;

/** The refusals that name the file under the edit; each is its text with the file's path. */
type FileRefusalKey =
  | "agent.desktop.unsavedEditChanged"
  | "agent.desktop.unsavedEditDeleted"
  | "agent.desktop.unsavedEditDeletedNotWritten"
  | "agent.desktop.unsavedEditNotEditable";

const fileRefusal =
  (key: FileRefusalKey) =>
  (path: string): SaveRefusal =>
  (t) =>
    t(key, { path });

/**
 * The document under the edit changed since the edit began: nothing was
 * written, and a save again lays the edit over the document as it is now.
 */
export const changedRefusal = fileRefusal("agent.desktop.unsavedEditChanged");

/** The document under the edit was deleted: a save again writes the edit back as the file. */
export const deletedRefusal = fileRefusal("agent.desktop.unsavedEditDeleted");

/** The document under the edit was deleted, and the edit is not a whole document to write back. */
export const deletedNotWrittenBack = fileRefusal("agent.desktop.unsavedEditDeletedNotWritten");

/** The file is shown but cannot be edited (text that is not UTF-8 among others): nothing is written over it. */
export const notEditableRefusal = fileRefusal("agent.desktop.unsavedEditNotEditable");

/** A save that failed: its reason as the native side or the editor gave it. */
export const failedRefusal =
  (failure: unknown): SaveRefusal =>
  (t) =>
    t("agent.desktop.unsavedEditSaveFailed", { error: shownError(failure, t) });

/** Asks the user about the editor's unsaved edit: true once it is saved or discarded. */
export type AskBeforeLeaving = (reason: LeaveReason) => Promise<boolean>;

/** A registered edit; an editor that asks in its own way belongs to no one project. */
const holders = new Set<{ ask: AskBeforeLeaving; projectId: string | null }>();

function onBeforeUnload(event: BeforeUnloadEvent) {
  if (holders.size === 0) return;
  event.preventDefault();
  // Older engines (the desktop's web view among them) ask only when a value is set.
  event.returnValue = "";
}

/**
 * Registers an unsaved edit until the returned release is called: an edit the
 * page's question asks about, or an editor that asks in its own way.
 */
export function holdUnsavedEdit(edit: UnsavedEdit | AskBeforeLeaving): () => void {
  const holder =
    typeof edit === "function"
      ? { ask: edit, projectId: null }
      : { ask: (reason: LeaveReason) => askAbout(edit, reason), projectId: edit.projectId };
  if (holders.size === 0) window.addEventListener("beforeunload", onBeforeUnload);
  holders.add(holder);
  return () => {
    if (!holders.delete(holder)) return;
    if (holders.size === 0) window.removeEventListener("beforeunload", onBeforeUnload);
  };
}

/** Whether anything is unsaved (with `projectId`, in that project). */
export const hasUnsavedEdits = (projectId?: string): boolean =>
  [...holders].some((holder) => projectId === undefined || holder.projectId === null || holder.projectId === projectId);

/**
 * Asks every editor with an unsaved edit in turn (with `projectId`, those of
 * that project); true when none is left in the way.
 */
export async function confirmLeaving(reason: LeaveReason, projectId?: string): Promise<boolean> {
  for (const holder of [...holders]) {
    if (projectId !== undefined && holder.projectId !== null && holder.projectId !== projectId) continue;
    if (!(await holder.ask(reason))) return false;
  }
  return true;
}

// The projects the page lists: a question names each edit's project (a
// project deleted since keeps its name here), and an edit whose project is
// no longer listed cannot be saved.
const projectNames = new Map<string, string>();
let listedProjects: ReadonlySet<string> | null = null;

/** Tells the register which projects there are, until the returned release is called. */
export function knowProjects(projects: readonly { id: string; name: string }[]): () => void {
  for (const project of projects) projectNames.set(project.id, project.name);
  const listed = new Set(projects.map((project) => project.id));
  listedProjects = listed;
  return () => {
    if (listedProjects === listed) listedProjects = null;
  };
}

/** A project's name as the page last listed it. */
export const projectName = (projectId: string): string => projectNames.get(projectId) ?? projectId;

/** The name of the edit's project, as the question shows it. */
export const projectNameOf = (edit: UnsavedEdit): string => projectName(edit.projectId);

const projectGone = (edit: UnsavedEdit) => listedProjects !== null && !listedProjects.has(edit.projectId);

/** Why an edit cannot be saved into its project, which the page no longer lists. */
export const projectGoneRefusal = (projectId: string) => (t: Translate) =>
  t("agent.desktop.unsavedEditProjectGone", { project: projectName(projectId) });

/** The question on screen: the edit, why it would be dropped ("open": the editor opens another file). */
export interface LeaveQuestion {
  edit: UnsavedEdit;
  reason: LeaveReason | "open";
  saving: boolean;
  /** Why the save the user chose cannot be done; the edit stays, and so does the question. */
  refusal: ((t: Translate) => string) | null;
  answer(choice: "save" | "discard" | "stay"): void;
}

let shown: LeaveQuestion | null = null;
const watchers = new Set<() => void>();
const show = (question: LeaveQuestion | null) => {
  shown = question;
  for (const watcher of watchers) watcher();
};

/** The page's one question, for the component that shows it. */
export const leaveQuestion = {
  current: () => shown,
  subscribe(watcher: () => void) {
    watchers.add(watcher);
    return () => void watchers.delete(watcher);
  },
};

/**
 * Shows the question about one edit; true once it is saved or discarded. A
 * question still open is answered "stay" first: the later move wins.
 */
export function askAbout(edit: UnsavedEdit, reason: LeaveQuestion["reason"]): Promise<boolean> {
  shown?.answer("stay");
  return new Promise((resolve) => {
    const question: LeaveQuestion = {
      edit,
      reason,
      saving: false,
      refusal: null,
      answer(choice) {
        // Only the question on screen is answered, once.
        if (shown?.answer !== question.answer || shown.saving) return;
        if (choice !== "save") {
          show(null);
          if (choice === "discard") edit.discard();
          return resolve(choice === "discard");
        }
        if (projectGone(edit)) {
          show({ ...question, refusal: projectGoneRefusal(edit.projectId) });
          return;
        }
        show({ ...question, saving: true, refusal: null });
        // A save not done keeps the question, saying why; a question asked
        // meanwhile stays on screen, and this one is answered "stay".
        const done = (outcome: SaveOutcome) => {
          const onScreen = shown?.answer === question.answer;
          if (outcome === true) {
            if (onScreen) show(null);
            return resolve(true);
          }
          if (onScreen) show({ ...question, saving: false, refusal: outcome });
          else resolve(false);
        };
        void edit.save().then(done, (failure) => done(failedRefusal(failure)));
      },
    };
    show(question);
  });
}

/** The question about an edit whose editor went away is answered "stay". */
export function withdrawQuestion(edit: UnsavedEdit) {
  if (shown?.edit === edit) shown.answer("stay");
}

/**
 * Work the page stores by itself a little later (a draft waiting out its
 * delay): stored at once when the page is about to go, and before the
 * window closes, which it holds until then.
 */
export interface PendingSave {
  pending(): boolean;
  flush(): Promise<unknown>;
}

const pendingSaves = new Set<PendingSave>();

/** Begins every pending save at once; a page being unloaded sends them before it is gone. */
function savePending(): Promise<unknown> {
  return Promise.all([...pendingSaves].map((save) => save.flush()));
}

/** Registers work to store before the page goes, until the returned release is called. */
export function saveBeforeLeaving(save: PendingSave): () => void {
  if (pendingSaves.size === 0) {
    window.addEventListener("beforeunload", savePending);
    window.addEventListener("pagehide", savePending);
  }
  pendingSaves.add(save);
  return () => {
    if (!pendingSaves.delete(save) || pendingSaves.size > 0) return;
    window.removeEventListener("beforeunload", savePending);
    window.removeEventListener("pagehide", savePending);
  };
}

const hasPendingSaves = () => [...pendingSaves].some((save) => save.pending());

/** Stores what waits to be stored, then asks about the unsaved edits. */
async function confirmClose(): Promise<boolean> {
  await savePending().catch((error) => console.error("[unsavedEdits] Failed to store before closing", error));
  return confirmLeaving("window");
}

/**
 * What the desktop host calls before its window closes or the program
 * quits: whether anything is unsaved (answered at once, so the host can go
 * straight on), then, only when something is, the user's answer.
 */
export interface PageCloseHook {
  hasUnsavedWork(): boolean;
  confirmClose(): Promise<boolean>;
}

declare global {
  interface Window {
    __MIREVAK_PAGE_CLOSE__?: PageCloseHook;
  }
}

export function installPageCloseHook() {
  window.__MIREVAK_PAGE_CLOSE__ = { hasUnsavedWork: () => hasUnsavedEdits() || hasPendingSaves(), confirmClose };
}
