// The page's one view of the selected project's folder: the listing of the
// current folder, the project index (with a cache per project), the open file
// and the git summary. Every kind of request carries a sequence number, and
// an answer changes state only while it is still the newest of its kind, so a
// late answer (of another project, or after a reset) never replaces newer state.
import { useCallback, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import {
  errorMessageOf,
  frontendLogger,
  type CommandArgs,
  type WorkspaceEntry,
  type WorkspaceFilePreview,
  type WorkspaceGitStatus,
} from "../bridge";
import { projectClient } from "../bridge/projectClient";
import { shownError } from "../shared/lib/nativeRefusals";
import {
  changedRefusal,
  deletedRefusal,
  failedRefusal,
  notEditableRefusal,
  type SaveOutcome,
} from "../shared/lib/unsavedEdits";
import { decodeText, guardedWrite, inFormOf, projectFiles } from "../shared/lib/textFile";
import { indexProjectFiles } from "./projectIndex";
import { artifactWorkspacePath, keepEntries, parentFolder, sameGitStatus, validGitStatus } from "./workspaceRecords";

export interface IndexCacheEntry {
  entries: WorkspaceEntry[];
  loading: boolean;
  error: string;
  /** The entries are an answer of the project (not the empty start or a failure). */
  answered: boolean;
}

export type ErrorScope = "entries" | "preview" | null;

export interface WorkspacePanelState {
  currentPath: string;
  entries: WorkspaceEntry[];
  workspaceIndex: WorkspaceEntry[];
  workspaceIndexProjectId: string;
  workspaceIndexLoading: boolean;
  workspaceIndexError: string;
  workspaceIndexCache: Record<string, IndexCacheEntry>;
  preview: WorkspaceFilePreview | null;
  previewContent: string;
  gitStatus: WorkspaceGitStatus | null;
  isLoading: boolean;
  error: string;
  errorScope: ErrorScope;
  /** The file as it is on disk when a save found it changed since it was read; the edit waits. */
  conflict: WorkspaceFilePreview | null;
  /** A save found the open file deleted on disk; the edit waits until it is saved as the file again. */
  deleted: boolean;
}

const NAVIGATION_RESET = {
  currentPath: "",
  entries: [] as WorkspaceEntry[],
  gitStatus: null,
  isLoading: false,
} satisfies Partial<WorkspacePanelState>;

const NO_FILE = {
  preview: null,
  previewContent: "",
  error: "",
  errorScope: null,
  conflict: null,
  deleted: false,
} satisfies Partial<WorkspacePanelState>;

/** The open file's part of the state, its read error with it. */
const openFileOf = ({ preview, previewContent, conflict, deleted, error, errorScope }: WorkspacePanelState) => ({
  preview,
  previewContent,
  conflict,
  deleted,
  ...(errorScope === "preview" ? { error, errorScope } : {}),
});

export const INITIAL_WORKSPACE_STATE: WorkspacePanelState = {
  ...NAVIGATION_RESET,
  ...NO_FILE,
  workspaceIndex: [],
  workspaceIndexProjectId: "",
  workspaceIndexLoading: false,
  workspaceIndexError: "",
  workspaceIndexCache: {},
};

interface Silent {
  silent?: boolean;
}

type CopyInput = CommandArgs["project_copy_file_into_workspace"];
type CreateInput = CommandArgs["project_create_workspace_file"];

export function useWorkspacePanel(client = projectClient) {
  // The texts are read when a toast is shown: a language switch must not make
  // new operations, which would look like a new project to the callers' effects.
  const { t: translate } = useTranslation();
  const tRef = useRef(translate);
  tRef.current = translate;
  const t = useCallback((...args: Parameters<typeof translate>) => tRef.current(...args), []);
  const [state, setState] = useState<WorkspacePanelState>(INITIAL_WORKSPACE_STATE);
  const seq = useRef({
    entries: 0,
    preview: 0,
    git: 0,
    index: 0,
    generation: 0,
    indexByProject: {} as Record<string, number>,
  });
  const patch = useCallback((change: (s: WorkspacePanelState) => Partial<WorkspacePanelState>) => {
    setState((s) => ({ ...s, ...change(s) }));
  }, []);

  const loadEntries = useCallback(
    async (projectId: string, path?: string, { silent = false }: Silent = {}) => {
      const mine = ++seq.current.entries;
      const current = () => seq.current.entries === mine;
      if (!silent) patch(() => ({ isLoading: true, error: "", errorScope: null }));
      try {
        const listed: unknown = await client.listWorkspaceEntries(projectId, path || undefined);
        const entries = Array.isArray(listed) ? (listed as WorkspaceEntry[]) : [];
        if (current())
          patch((s) => ({
            entries: keepEntries(s.entries, entries),
            currentPath: path ?? "",
            error: "",
            errorScope: null,
          }));
      } catch (failure) {
        if (!current()) return;
        frontendLogger.error("[useWorkspacePanel] Failed to load workspace", failure);
        if (silent) return;
        const error = errorMessageOf(failure);
        patch(() => ({ entries: [], error, errorScope: "entries" }));
        toast.error(t("agent.desktop.workspaceLoadFailed", { error: shownError(failure, tRef.current) }));
      } finally {
        if (!silent && current()) patch(() => ({ isLoading: false }));
      }
    },
    [client, patch, t],
  );

  const loadWorkspaceIndex = useCallback(
    async (projectId: string, { silent = false }: Silent = {}) => {
      const counters = seq.current;
      const generation = counters.generation;
      const mine = ++counters.index;
      const mineForProject = (counters.indexByProject[projectId] ?? 0) + 1;
      counters.indexByProject[projectId] = mineForProject;
      const projectCurrent = () =>
        counters.generation === generation && counters.indexByProject[projectId] === mineForProject;
      const globalCurrent = () => counters.generation === generation && counters.index === mine;
      const setCache = (s: WorkspacePanelState, entry: Partial<IndexCacheEntry>) => {
        const old = s.workspaceIndexCache[projectId] ?? { entries: [], loading: false, error: "", answered: false };
        return { ...s.workspaceIndexCache, [projectId]: { ...old, ...entry } };
      };
      patch((s) => ({
        workspaceIndexCache: setCache(s, silent ? {} : { loading: true, error: "" }),
        ...(silent ? {} : { workspaceIndexLoading: true, workspaceIndexError: "" }),
      }));
      try {
        const entries = await indexProjectFiles(projectId, undefined, client);
        patch((s) => {
          if (!projectCurrent()) return {};
          const cached = keepEntries(s.workspaceIndexCache[projectId]?.entries ?? [], entries);
          return {
            workspaceIndexCache: setCache(s, { entries: cached, loading: false, error: "", answered: true }),
            ...(globalCurrent()
              ? {
                  workspaceIndex: keepEntries(s.workspaceIndex, cached),
                  workspaceIndexProjectId: projectId,
                  workspaceIndexError: "",
                }
              : {}),
          };
        });
      } catch (failure) {
        frontendLogger.error("[useWorkspacePanel] Failed to index workspace", failure);
        if (!silent) {
          const error = errorMessageOf(failure);
          patch((s) => ({
            ...(projectCurrent()
              ? { workspaceIndexCache: setCache(s, { entries: [], loading: false, error, answered: false }) }
              : {}),
            ...(globalCurrent()
              ? { workspaceIndex: [], workspaceIndexProjectId: projectId, workspaceIndexError: error }
              : {}),
          }));
        }
      } finally {
        patch((s) => ({
          ...(projectCurrent() && s.workspaceIndexCache[projectId]
            ? { workspaceIndexCache: setCache(s, { loading: false }) }
            : {}),
          ...(globalCurrent() ? { workspaceIndexLoading: false } : {}),
        }));
      }
    },
    [client, patch],
  );

  const loadGitStatus = useCallback(
    async (projectId: string, { silent = false }: Silent = {}) => {
      const mine = ++seq.current.git;
      try {
        const status = validGitStatus(await client.getWorkspaceGitStatus(projectId));
        if (seq.current.git === mine)
          patch((s) => ({ gitStatus: sameGitStatus(s.gitStatus, status) ? s.gitStatus : status }));
      } catch (failure) {
        if (seq.current.git !== mine) return;
        frontendLogger.error("[useWorkspacePanel] Failed to load git status", failure);
        if (!silent) patch(() => ({ gitStatus: null }));
      }
    },
    [client, patch],
  );

  const openFile = useCallback(
    async (projectId: string, path: string) => {
      const mine = ++seq.current.preview;
      const current = () => seq.current.preview === mine;
      patch(() => ({ isLoading: true, error: "", errorScope: null }));
      try {
        const preview = await client.readWorkspaceFile(projectId, path);
        if (current()) patch(() => ({ preview, previewContent: decodeText(preview.content), conflict: null }));
      } catch (failure) {
        if (!current()) return;
        frontendLogger.error("[useWorkspacePanel] Failed to read workspace file", failure);
        const error = errorMessageOf(failure);
        patch(() => ({ error, errorScope: "preview" }));
        toast.error(t("agent.desktop.workspaceFileLoadFailed", { error: shownError(failure, tRef.current) }));
      } finally {
        if (current()) patch(() => ({ isLoading: false }));
      }
    },
    [client, patch, t],
  );

  const setPreviewFile = useCallback(
    (preview: WorkspaceFilePreview) => {
      seq.current.preview++;
      patch(() => ({
        preview,
        previewContent: decodeText(preview.content),
        isLoading: false,
        error: "",
        errorScope: null,
        conflict: null,
        deleted: false,
      }));
    },
    [patch],
  );

  const clearPreview = useCallback(() => {
    seq.current.preview++;
    patch(() => ({ ...NO_FILE, isLoading: false }));
  }, [patch]);

  // A project change resets the listing; the open file is its owner's to
  // close (an unsaved edit may outlive its project).
  const resetNavigation = useCallback(() => {
    const c = seq.current;
    c.entries++;
    c.git++;
    patch((s) => ({ ...NAVIGATION_RESET, ...NO_FILE, ...openFileOf(s) }));
  }, [patch]);

  const reset = useCallback(() => {
    const c = seq.current;
    c.entries++;
    c.git++;
    c.index++;
    c.generation++;
    setState((s) => ({ ...INITIAL_WORKSPACE_STATE, ...openFileOf(s) }));
  }, []);

  // Operations that read the state they act on see it through a ref, so they stay stable.
  const stateRef = useRef(state);
  stateRef.current = state;

  const operations = useMemo(() => {
    const reloadAfterWrite = (projectId: string, targetDirectory?: string | null) =>
      Promise.all([loadEntries(projectId, targetDirectory || undefined), loadGitStatus(projectId)]);
    // "replace" writes over the file as it was read, "overwrite" over the
    // changed file the user was shown (a newer change still stops it), and
    // "recreate" makes the deleted file again, only while nothing has its name.
    // "again" is a save after one that was refused: over the changed file,
    // or the deleted one made again, as the refusal said; never again over
    // the version that was refused.
    const save = async (
      projectId: string,
      asked: "replace" | "overwrite" | "recreate" | "again",
    ): Promise<SaveOutcome> => {
      const { preview, previewContent, conflict, deleted } = stateRef.current;
      const mode = asked !== "again" ? asked : deleted ? "recreate" : conflict ? "overwrite" : "replace";
      if (!preview) return true;
      if (preview.editable === false) return notEditableRefusal(preview.path);
      const base =
        mode === "recreate"
          ? { path: preview.path, absent: true as const }
          : mode === "overwrite" && conflict
            ? conflict
            : preview;
      try {
        // A file made again keeps the form (byte-order mark, line ends) of the one it replaces.
        const content = mode === "recreate" ? inFormOf(preview.content, previewContent) : previewContent;
        const result = await guardedWrite(projectFiles(projectId, "preview"), base, content);
        if (result.kind === "changed") {
          if (result.gone) {
            patch(() => ({ deleted: true, conflict: null }));
            return deletedRefusal(preview.path);
          }
          if (!result.current) throw new Error(t("agent.desktop.fileChangedUnreadable", { path: result.path }));
          patch(() => ({ conflict: result.current, deleted: false }));
          return changedRefusal(preview.path);
        }
        // The text typed while the save ran is kept; the saved record is the new base.
        const typed = stateRef.current.previewContent;
        setPreviewFile(result.file);
        if (typed !== previewContent) patch(() => ({ previewContent: typed }));
        toast.success(t("agent.desktop.workspaceSaveSuccess"));
        await loadGitStatus(projectId);
        return true;
      } catch (failure) {
        frontendLogger.error("[useWorkspacePanel] Failed to save workspace file", failure);
        toast.error(t("agent.desktop.workspaceSaveFailed", { error: shownError(failure, tRef.current) }));
        return failedRefusal(failure);
      }
    };
    const copyFileIntoWorkspace = async (input: CopyInput) => {
      const result = await client.copyFileIntoWorkspace(input);
      await reloadAfterWrite(input.projectId, input.targetDirectory);
      return result;
    };
    return {
      loadEntries,
      loadWorkspaceIndex,
      loadGitStatus,
      openFile,
      setPreviewFile,
      clearPreview,
      resetNavigation,
      reset,
      setPreviewContent: (previewContent: string) => patch(() => ({ previewContent })),
      openEntry: (projectId: string, entry: WorkspaceEntry) =>
        entry.isDir ? loadEntries(projectId, entry.path) : openFile(projectId, entry.path),
      goBack: async (projectId: string) => {
        const { currentPath } = stateRef.current;
        if (currentPath === "") return;
        await loadEntries(projectId, parentFolder(currentPath) || undefined);
      },
      openArtifact: ({
        projectId,
        artifactPath,
        projectPath,
      }: {
        projectId: string;
        artifactPath: string;
        projectPath: string;
      }) => openFile(projectId, artifactWorkspacePath(artifactPath, projectPath)),
      /**
       * Saves the edited text over the file it was read from. When another
       * writer changed the file since, nothing is written: the edit stays in
       * the editor and `conflict` holds the file as it is now, until the user
       * overwrites it (`overwriteConflict`) or takes it (`takeConflict`).
       * Answers whether the file was written.
       */
      savePreviewFile: (projectId: string) => save(projectId, "replace"),
      overwriteConflict: (projectId: string) => save(projectId, "overwrite"),
      /** Saves the edit as the open file again after it was deleted on disk, unless a file has its name now. */
      recreateDeleted: (projectId: string) => save(projectId, "recreate"),
      /** Saves the edit as a refused save said it would go next (see `save`). */
      saveAgain: (projectId: string) => save(projectId, "again"),
      dismissDeleted: () => patch(() => ({ deleted: false })),
      takeConflict: () => {
        const { conflict } = stateRef.current;
        if (conflict) setPreviewFile(conflict);
      },
      dismissConflict: () => patch(() => ({ conflict: null })),
      copyFileIntoWorkspace,
      createWorkspaceFile: async (input: CreateInput) => {
        const result = await client.createWorkspaceFile(input);
        await reloadAfterWrite(input.projectId, input.targetDirectory);
        return result;
      },
      uploadFile: async (input: CopyInput) => {
        try {
          const result = await copyFileIntoWorkspace(input);
          toast.success(t("agent.desktop.workspaceUploadSuccess"));
          return result;
        } catch (failure) {
          frontendLogger.error("[useWorkspacePanel] Failed to upload workspace file", failure);
          toast.error(t("agent.desktop.workspaceUploadFailed", { error: shownError(failure, tRef.current) }));
          return null;
        }
      },
      openPreviewFile: async (projectId: string) => {
        const { preview } = stateRef.current;
        if (!preview) return;
        try {
          await client.openWorkspaceFile({ projectId, path: preview.path });
        } catch (failure) {
          frontendLogger.error("[useWorkspacePanel] Failed to open workspace file", failure);
          toast.error(t("agent.desktop.workspaceOpenFailed", { error: shownError(failure, tRef.current) }));
        }
      },
      readWorkspaceFilePath: async (projectId: string, path: string) => {
        try {
          return await client.readWorkspaceFile(projectId, path);
        } catch (failure) {
          frontendLogger.error("[useWorkspacePanel] Failed to read workspace file", failure);
          toast.error(t("agent.desktop.workspaceFileLoadFailed", { error: shownError(failure, tRef.current) }));
          return null;
        }
      },
    };
  }, [
    client,
    loadEntries,
    loadWorkspaceIndex,
    loadGitStatus,
    openFile,
    setPreviewFile,
    clearPreview,
    resetNavigation,
    reset,
    patch,
    t,
  ]);

  return { ...state, ...operations };
}

export type WorkspacePanelHook = ReturnType<typeof useWorkspacePanel>;
