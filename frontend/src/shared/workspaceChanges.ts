// Tells the views that keep their own copy of a project's files (the
// canvases) that the project folder changed behind their back, such as when
// a background task wrote its result. Each announcement bumps the project's
// version; a view reloads when the version it read moves on.
import { useSyncExternalStore } from "react";
import { createExternalStore } from "./externalStore";

const versions = createExternalStore<Readonly<Record<string, number>>>({});

export function announceWorkspaceChanged(projectId: string) {
  versions.set((current) => ({ ...current, [projectId]: (current[projectId] ?? 0) + 1 }));
}

/** The number of announced changes of the project so far. */
export function useWorkspaceChangeVersion(projectId: string): number {
  return useSyncExternalStore(versions.subscribe, () => versions.get()[projectId] ?? 0);
}
