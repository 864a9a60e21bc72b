// The open conversation survives a reload of the page (not a new start of the
// application) through session storage.
import { readStored, removeStored, writeStored } from "../shared/lib/storage";

export const SELECTED_CONVERSATION_KEY = "mirevak.agent.selectedConversation.v1";
export const SELECTION_RELOAD_KEY = "mirevak.agent.selectedConversation.reload.v1";

export interface StoredSelection {
  projectId: string;
  conversationId: string;
}

export function storeSelection(selection: StoredSelection): void {
  writeStored(SELECTED_CONVERSATION_KEY, JSON.stringify(selection), "session");
}

export function clearStoredSelection(): void {
  removeStored(SELECTED_CONVERSATION_KEY, "session");
}

/** Marks a reload, so the next start of the page knows it was not a new start. */
export function markReload(): void {
  if (readStored(SELECTED_CONVERSATION_KEY, "session") !== null) writeStored(SELECTION_RELOAD_KEY, "1", "session");
}

// Read once per page load: the desktop can mount more than once after a
// reload (the sign-in check may come back before it settles), and each mount
// must see the selection until one of them has restored it.
let pendingRestore: StoredSelection | null | undefined;

/** The selection to restore: only after a reload, and only with both ids. */
export function takeSelectionToRestore(): StoredSelection | null {
  if (pendingRestore === undefined) pendingRestore = readSelectionAfterReload();
  return pendingRestore;
}

/** The restore has been carried out or given up: later mounts start fresh. */
export function finishSelectionRestore(): void {
  pendingRestore = null;
}

function readSelectionAfterReload(): StoredSelection | null {
  const marker = readStored(SELECTION_RELOAD_KEY, "session");
  removeStored(SELECTION_RELOAD_KEY, "session");
  if (marker !== "1") return null;
  try {
    const value = JSON.parse(readStored(SELECTED_CONVERSATION_KEY, "session") ?? "null");
    const projectId = typeof value?.projectId === "string" ? value.projectId.trim() : "";
    const conversationId = typeof value?.conversationId === "string" ? value.conversationId.trim() : "";
    return projectId && conversationId ? { projectId, conversationId } : null;
  } catch {
    return null;
  }
}
