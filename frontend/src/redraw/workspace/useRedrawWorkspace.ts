// The desktop's side of a redraw project: the workspace prepared once per
// project, the listing, the manifest, configuration, status files and group
// plans re-read whenever their listing entries change, and the saves of the
// project's settings with their toasts.
import type { TOptions } from "i18next";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import {
  invokeCommand,
  type JsonValue,
  type ProjectRecord,
  type WorkspaceEntry,
  type WorkspaceFilePreview,
} from "../../bridge";
import { i18next } from "../../locales";
import { shownError } from "../../shared/lib/nativeRefusals";
import { projectFiles, readDocumentOrRefusal, type RefusedDocument } from "../../shared/lib/textFile";
import type { KeysAfter } from "../../shared/lib/textKeys";
import { compareNatural, normalizeProjectPath } from "../../shared/lib/projectPath";
import {
  parseRedrawExecutionPolicy,
  redrawOnboardingStatus,
  type RedrawExecutionPolicy,
  type RedrawOnboardingStatus,
} from "../executionPolicy";
import { redrawAssetStatusFilePaths } from "../model/assetStatus";
import { isGroupingPlanPath } from "../model/classifiers";
import { readRedrawPathContract, type RedrawPathContract } from "../model/pathContract";
import { filterEntriesForVariant, type RedrawWorkflowVariant } from "../model/variant";
import {
  readRedrawAspectRatio,
  readRedrawStylePrompt,
  readRedrawVideoModel,
  redrawConfigFileName,
  type RedrawAspectKey,
  type RedrawVideoModelState,
} from "../projectConfig";
import {
  ConfigChangedError,
  saveRedrawAspectRatio,
  saveRedrawExecutionPolicy,
  saveRedrawStylePrompt,
  type ConfigFileIo,
} from "./configSaves";
import type { LoadedFile } from "./episodes";

const MANIFEST = ".mirevak/project_manifest.json";
const t = (key: KeysAfter<"agent.desktop.">, options?: TOptions) => i18next.t(`agent.desktop.${key}`, options);

// Projects prepared while the page stays loaded, and preparations under way.
const prepared = new Set<string>();
const preparing = new Map<string, Promise<void>>();

const lower = (path: string) => normalizeProjectPath(path).toLowerCase();

/** What a path's listing entry looks like; a change means the file must be read again. */
function listingSignature(entries: WorkspaceEntry[], path: string): string {
  const entry = entries.find((e) => !e.isDir && lower(e.path) === lower(path));
  return entry ? `${lower(path)}|${entry.modifiedAt}|${entry.size ?? ""}` : `${lower(path)}|absent`;
}

const sameListing = (a: WorkspaceEntry[], b: WorkspaceEntry[]) =>
  a.length === b.length &&
  a.every((e, i) => e.path === b[i].path && e.modifiedAt === b[i].modifiedAt && e.size === b[i].size);

const NO_FILES: WorkspaceFilePreview[] = [];
const NO_REFUSALS: RefusedDocument[] = [];
const NOTHING_READ = { files: NO_FILES, refused: NO_REFUSALS };

/**
 * The files at `paths`, read again whenever one of their listing entries
 * changes; one that is there but refused on read is reported with its reason.
 */
function useListedFiles(projectId: string | null, entries: WorkspaceEntry[], paths: string[]) {
  const signature = paths.map((p) => listingSignature(entries, p)).join("\n");
  const [loaded, setLoaded] = useState({ projectId: null as string | null, read: NOTHING_READ });
  const pathsRef = useRef(paths);
  pathsRef.current = paths;
  useEffect(() => {
    if (!projectId || signature === "") return;
    let live = true;
    void Promise.all(pathsRef.current.map((path) => readDocumentOrRefusal(projectId, path))).then((reads) => {
      if (!live) return;
      const files = reads.flatMap((read) => (read.file ? [read.file] : []));
      const refused = reads.flatMap((read) => (read.refused ? [read.refused] : []));
      setLoaded({ projectId, read: { files, refused: refused.length ? refused : NO_REFUSALS } });
    });
    return () => {
      live = false;
    };
  }, [projectId, signature]);
  // What was read for another project, or for paths no longer wanted, is not shown.
  return loaded.projectId === projectId && signature !== "" ? loaded.read : NOTHING_READ;
}

export interface RedrawWorkspaceData {
  project: ProjectRecord;
  variant: RedrawWorkflowVariant;
  entries: WorkspaceEntry[];
  isLoading: boolean;
  isRefreshing: boolean;
  error: string | null;
  pathContract: RedrawPathContract;
  aspectRatio: RedrawAspectKey | "";
  videoModel: RedrawVideoModelState | null;
  stylePrompt: string;
  /** The settings file as loaded: its path and version (undefined while none is read). */
  configFile: { path: string; version: string | null | undefined };
  executionPolicy: RedrawExecutionPolicy;
  onboardingStatus: RedrawOnboardingStatus;
  targetAssetStatusFiles: LoadedFile[];
  groupPlanFiles: LoadedFile[];
  /** The documents the board reads that are there but could not be read, with the reasons. */
  refusedDocuments: RefusedDocument[];
  refresh(silent?: boolean): Promise<void>;
  saveAspectRatio(key: RedrawAspectKey): Promise<void>;
  saveStylePrompt(prompt: string): Promise<void>;
  saveExecutionPolicy(policy: RedrawExecutionPolicy): Promise<void>;
  runCanvasAction(action: string, payload: unknown): Promise<unknown>;
}

/**
 * The redraw workspace of `project`, or null when it is not a redraw project.
 * While `busy` (a task runs) the listing is refreshed quietly now and then.
 * `refreshProjectIndex` reloads the desktop's index and git status of the
 * project, which the canvas reads: every refresh but the busy poll asks for it,
 * so one refresh brings the board and the canvas up to date together.
 */
export function useRedrawWorkspace(
  project: ProjectRecord | null,
  variant: RedrawWorkflowVariant | null,
  busy: boolean,
  refreshProjectIndex: (projectId: string) => void = () => undefined,
): RedrawWorkspaceData | null {
  const projectId = variant && project ? project.id : null;
  const [listing, setListing] = useState<{ projectId: string | null; entries: WorkspaceEntry[]; error: string | null }>(
    { projectId: null, entries: [], error: null },
  );
  const [refreshing, setRefreshing] = useState(false);
  const [savedConfig, setSavedConfig] = useState<WorkspaceFilePreview | null>(null);
  const selected = useRef(projectId);
  selected.current = projectId;
  const refreshes = useRef(new Map<string, Promise<void>>());
  const refreshIndex = useRef(refreshProjectIndex);
  refreshIndex.current = refreshProjectIndex;

  const reloadListing = useCallback((silent = true): Promise<void> => {
    const id = selected.current;
    if (!id) return Promise.resolve();
    const running = refreshes.current.get(id);
    if (running) return running;
    if (!silent) setRefreshing(true);
    const work = invokeCommand("project_collect_workspace_index", { projectId: id })
      .then(
        (entries) => {
          if (selected.current !== id) return;
          // An unchanged listing keeps its object, so nothing built from it is rebuilt.
          setListing((l) =>
            l.projectId === id && l.error === null && sameListing(l.entries, entries)
              ? l
              : { projectId: id, entries, error: null },
          );
        },
        (error) => {
          if (selected.current === id)
            setListing((l) => ({ ...l, projectId: id, error: shownError(error, i18next.t) }));
        },
      )
      .finally(() => {
        refreshes.current.delete(id);
        if (!silent) setRefreshing(false);
      });
    refreshes.current.set(id, work);
    return work;
  }, []);
  const refresh = useCallback(
    (silent = true): Promise<void> => {
      if (selected.current) refreshIndex.current(selected.current);
      return reloadListing(silent);
    },
    [reloadListing],
  );

  // Prepare the canonical workspace once per project, then list it.
  const projectName = project?.name;
  useEffect(() => {
    if (!projectId) return;
    setSavedConfig(null);
    let ready = preparing.get(projectId);
    if (!ready && variant === "canonical" && !prepared.has(projectId)) {
      ready = invokeCommand("project_ensure_redraw_workspace", { projectId, projectName })
        .then(() => void prepared.add(projectId))
        .catch((error) => {
          console.error("[AgentDesktopPage] Failed to ensure redraw workspace", error);
          toast.error(t("redrawWorkspace.scaffoldFailed", { error: shownError(error, i18next.t) }));
        })
        .finally(() => preparing.delete(projectId));
      preparing.set(projectId, ready);
    }
    void (ready ?? Promise.resolve()).then(() => refresh(true));
  }, [projectId, projectName, variant, refresh]);

  useEffect(() => {
    if (!busy || !projectId) return;
    const timer = window.setInterval(() => void reloadListing(true), 2500);
    return () => window.clearInterval(timer);
  }, [busy, projectId, reloadListing]);

  // Each layout hides the other's top-level folders.
  const entries = useMemo(
    () => (listing.projectId === projectId ? filterEntriesForVariant(listing.entries, variant) : []),
    [listing, projectId, variant],
  );
  const listedConfig = entries.find((e) => !e.isDir && lower(e.path) === redrawConfigFileName)?.path;
  const manifest = useListedFiles(
    variant === "canonical" ? projectId : null,
    entries,
    useMemo(() => [MANIFEST], []),
  );
  const configRead = useListedFiles(
    projectId,
    entries,
    useMemo(() => [listedConfig ?? redrawConfigFileName], [listedConfig]),
  );
  const configFiles = configRead.files;
  const contractSource = variant === "canonical" ? (manifest.files[0] ?? null) : null;
  const pathContract = useMemo(() => readRedrawPathContract(contractSource), [contractSource]);
  const statusPaths = useMemo(() => redrawAssetStatusFilePaths(entries, pathContract), [entries, pathContract]);
  const status = useListedFiles(projectId, entries, statusPaths);
  const planPaths = useMemo(
    () =>
      entries
        .filter((e) => !e.isDir && isGroupingPlanPath(e.path, pathContract))
        .map((e) => e.path)
        .sort(compareNatural),
    [entries, pathContract],
  );
  const plans = useListedFiles(projectId, entries, planPaths);
  const refusedDocuments = useMemo(
    () => [manifest, configRead, status, plans].flatMap((read) => read.refused),
    [manifest, configRead, status, plans],
  );

  // A save's answer stands for the file until the file is read again.
  useEffect(() => setSavedConfig(null), [configFiles]);
  const loadedConfig = savedConfig ?? configFiles[0] ?? null;
  const config = useMemo(() => {
    const executionPolicy = parseRedrawExecutionPolicy(loadedConfig);
    return {
      aspectRatio: readRedrawAspectRatio(loadedConfig),
      videoModel: readRedrawVideoModel(loadedConfig),
      stylePrompt: readRedrawStylePrompt(loadedConfig),
      executionPolicy,
      onboardingStatus:
        variant === "canonical"
          ? redrawOnboardingStatus({ manifestFile: contractSource, policy: executionPolicy })
          : ("legacy_guided" as const),
    };
  }, [loadedConfig, contractSource, variant]);

  if (!projectId || !project || !variant) return null;

  const io: ConfigFileIo = projectFiles(projectId);
  const save = async (
    work: () => Promise<WorkspaceFilePreview>,
    success: string,
    failure: (error: string) => string,
    /** The editor asks the user about a file changed under the edit: no toast says it again. */
    changeAsked = false,
  ): Promise<void> => {
    try {
      const file = await work();
      if (selected.current === projectId) setSavedConfig(file);
      toast.success(success);
    } catch (error) {
      // Show what another writer left; the user applies again over it.
      if (error instanceof ConfigChangedError && error.current && selected.current === projectId)
        setSavedConfig(error.current);
      if (!(changeAsked && error instanceof ConfigChangedError && error.current))
        toast.error(failure(shownError(error, i18next.t)));
      throw error;
    } finally {
      void refresh(true);
    }
  };
  const context = { io, loaded: loadedConfig };

  return {
    project,
    variant,
    entries,
    isLoading: listing.projectId !== projectId,
    isRefreshing: refreshing,
    error: listing.projectId === projectId ? listing.error : null,
    pathContract,
    ...config,
    configFile: {
      path: loadedConfig?.path ?? listedConfig ?? redrawConfigFileName,
      version: loadedConfig ? (loadedConfig.version ?? null) : undefined,
    },
    targetAssetStatusFiles: status.files,
    groupPlanFiles: plans.files,
    refusedDocuments,
    refresh,
    saveAspectRatio: (key) =>
      save(
        () => saveRedrawAspectRatio(context, key),
        t("redrawWorkspace.aspectRatioSaveSuccess", { value: key }),
        (error) => t("redrawWorkspace.aspectRatioSaveFailed", { error }),
      ),
    saveStylePrompt: (prompt) =>
      save(
        () => saveRedrawStylePrompt(context, prompt),
        t("redrawWorkspace.targetStyleSaveSuccess"),
        (error) => t("redrawWorkspace.targetStyleSaveFailed", { error }),
        true,
      ),
    saveExecutionPolicy: (policy) =>
      save(
        () => saveRedrawExecutionPolicy(context, policy),
        t("redrawWorkspace.executionPolicySaveSuccess"),
        (error) => t("redrawWorkspace.executionPolicySaveFailed", { error }),
      ),
    runCanvasAction: async (action, payload) => {
      const result = (await invokeCommand("project_run_redraw_canvas_action", {
        projectId,
        action,
        payload: payload as JsonValue,
      })) as { ok?: unknown; errors?: unknown } | null;
      if (result && result.ok === false) {
        const errors = Array.isArray(result.errors) ? result.errors.map(String).filter(Boolean) : [];
        throw new Error(errors.length ? errors.join("\n") : t("redrawCanvasActionFailed"));
      }
      await refresh(true);
      return result;
    },
  };
}
