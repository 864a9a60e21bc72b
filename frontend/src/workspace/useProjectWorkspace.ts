// The workspace of the selected project as the desktop drives it: a project
// change starts the listing, the index and the git status together; a
// workflow project with a running task is refreshed quietly, first shortly
// after the task starts and then a fixed pause after each refresh ends; any
// project is refreshed quietly once its task settles.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { frontendLogger, type ProjectRecord, type WorkspaceEntry } from "../bridge";
import type { WorkspacePanelHook } from "./useWorkspacePanel";

export const FIRST_REFRESH_MS = 600;
export const NEXT_REFRESH_MS = 2500;

export function useProjectWorkspace({
  panel,
  project,
  workflow,
  taskRunning,
}: {
  /** The desktop's one workspace panel, which also keeps the open file. */
  panel: WorkspacePanelHook;
  project: ProjectRecord | null;
  workflow: "drama" | "redraw" | null;
  taskRunning: boolean;
}) {
  const [focusedPath, setFocusedPath] = useState("");
  const projectId = project?.id ?? null;
  const { reset, resetNavigation, loadEntries, loadWorkspaceIndex, loadGitStatus } = panel;

  useEffect(() => {
    setFocusedPath("");
    if (!projectId) {
      reset();
      return;
    }
    resetNavigation();
    void Promise.all([loadEntries(projectId), loadWorkspaceIndex(projectId), loadGitStatus(projectId)]);
  }, [projectId, reset, resetNavigation, loadEntries, loadWorkspaceIndex, loadGitStatus]);

  // One refresh of a project at a time; a second caller shares the running one.
  const running = useRef<{ projectId: string; promise: Promise<unknown> } | null>(null);
  const currentPath = useRef(panel.currentPath);
  currentPath.current = panel.currentPath;
  const refreshWorkflow = useCallback(
    (id: string, silent: boolean) => {
      if (running.current?.projectId === id) return running.current.promise;
      const promise = Promise.all([
        loadEntries(id, currentPath.current || undefined, { silent }),
        loadWorkspaceIndex(id, { silent }),
        loadGitStatus(id, { silent }),
      ]).finally(() => {
        if (running.current?.promise === promise) running.current = null;
      });
      running.current = { projectId: id, promise };
      return promise;
    },
    [loadEntries, loadWorkspaceIndex, loadGitStatus],
  );

  useEffect(() => {
    if (!projectId || workflow === null || !taskRunning) return;
    let stopped = false;
    let timer: ReturnType<typeof setTimeout>;
    const tick = () => {
      refreshWorkflow(projectId, true)
        .catch((failure) =>
          frontendLogger.error("[AgentDesktopPage] Failed to refresh active drama workspace", failure),
        )
        .finally(() => {
          if (!stopped) timer = setTimeout(tick, NEXT_REFRESH_MS);
        });
    };
    timer = setTimeout(tick, FIRST_REFRESH_MS);
    return () => {
      stopped = true;
      clearTimeout(timer);
    };
  }, [projectId, workflow, taskRunning, refreshWorkflow]);

  // A turn of the project that settles has written what it wrote: its listing,
  // index and change status follow, quietly, whatever kind of project it is.
  const ranFor = useRef<string | null>(null);
  useEffect(() => {
    const ran = ranFor.current;
    ranFor.current = taskRunning ? projectId : null;
    if (taskRunning || !projectId || ran !== projectId) return;
    refreshWorkflow(projectId, true).catch((failure) =>
      frontendLogger.error("[AgentDesktopPage] Failed to refresh the workspace after a turn", failure),
    );
  }, [projectId, taskRunning, refreshWorkflow]);

  /** The panels' refresh: a workflow project reloads everything, any other its index. */
  const refreshIndex = useCallback(() => {
    if (!projectId) return;
    if (workflow !== null) void refreshWorkflow(projectId, false);
    else void loadWorkspaceIndex(projectId);
  }, [projectId, workflow, refreshWorkflow, loadWorkspaceIndex]);

  const indexEntry = projectId ? panel.workspaceIndexCache[projectId] : undefined;
  const index = indexEntry?.entries ?? NO_ENTRIES;
  // Indexing a large project takes a while; the root listing, which comes
  // back at once, stands in as the tree's first level until it is done.
  const treeEntries = index.length === 0 && indexEntry?.loading && panel.currentPath === "" ? panel.entries : index;
  const indexLoading = indexEntry?.loading ?? false;
  const indexError = indexEntry?.error ?? "";
  const answered = indexEntry?.answered ?? false;
  // The same index for the desktop's other readers (the drama workbench):
  // null until the project's first answer, so "no files yet" is never guessed.
  const indexState: ProjectIndexState = useMemo(
    () => ({ index: answered ? index : null, loading: indexLoading, error: indexError || null, reload: refreshIndex }),
    [answered, index, indexLoading, indexError, refreshIndex],
  );
  return {
    panel,
    focusedPath,
    setFocusedPath,
    refreshIndex,
    refreshWorkflow,
    index,
    treeEntries,
    indexLoading,
    indexError,
    indexState,
  };
}
const NO_ENTRIES: never[] = [];

export interface ProjectIndexState {
  index: WorkspaceEntry[] | null;
  loading: boolean;
  error: string | null;
  reload(): void;
}

export type ProjectWorkspace = ReturnType<typeof useProjectWorkspace>;
