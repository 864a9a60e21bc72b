// Edits the user typed and has not saved, held by the editors that have them.
// Every way out that would drop one asks that editor first (save, discard or
// keep editing): another project, the window closing; a reload or a
// navigation away gets the browser's own question, the only one a page may
// ask then.

/** Why the page is about to drop what an editor shows. */
export type LeaveReason = "close" | "project" | "window";

/** Asks the user about the editor's unsaved edit: true once it is saved or discarded. */
export type AskBeforeLeaving = (reason: LeaveReason) => Promise<boolean>;

const holders = new Set<{ ask: AskBeforeLeaving }>();

function onBeforeUnload(event: BeforeUnloadEvent) {
  if (holders.size === 0) return;
  event.preventDefault();
  // Older engines (the desktop's web view among them) ask only when a value is set.
  event.returnValue = "";
}

/** Registers an editor's unsaved edit until the returned release is called. */
export function holdUnsavedEdit(ask: AskBeforeLeaving): () => void {
  const holder = { ask };
  if (holders.size === 0) window.addEventListener("beforeunload", onBeforeUnload);
  holders.add(holder);
  return () => {
    if (!holders.delete(holder)) return;
    if (holders.size === 0) window.removeEventListener("beforeunload", onBeforeUnload);
  };
}

export const hasUnsavedEdits = (): boolean => holders.size > 0;

/** Asks every editor with an unsaved edit in turn; true when none is left in the way. */
export async function confirmLeaving(reason: LeaveReason): Promise<boolean> {
  for (const holder of [...holders]) if (!(await holder.ask(reason))) return false;
  return true;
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
