import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, frontendLogger, type WorkspaceFilePreview } from "../../bridge";
import { projectClient } from "../../bridge/projectClient";
import { decodeText, inFormOf } from "../../shared/lib/textForm";
import type { WorkspacePanelHook } from "../useWorkspacePanel";
import { isVideoGroupingPlanPath } from "./fileKinds";

interface GroupingSaveResult {
  status?: string;
  episode?: string;
  existingVideoPaths?: string[];
  file?: WorkspaceFilePreview;
}

/** A file the user asked to open while the editor held unsaved edits. */
export type PendingOpen = { path: string } | { file: WorkspaceFilePreview };

export interface GroupingImpact {
  episode: string;
  count: number;
}

/**
 * One open workspace file of the desktop, kept by a workspace panel: reading
 * it, the edited text and saving, all through the panel's own operations, so
 * a read failure keeps the file shown and a save reloads the git summary. A
 * save writes only over what was read: a file changed since keeps the edit
 * and asks whether to overwrite. A video-grouping plan is saved only through
 * the native grouping saver, which asks before generated videos are invalidated.
 * Opening another file while the editor holds unsaved edits asks first: save,
 * discard, or keep editing.
 */
export function useWorkspaceFile(
  project: { id: string; path: string } | null,
  panel: WorkspacePanelHook,
  onSaved?: () => void,
) {
  const { t } = useTranslation();
  const [impact, setImpact] = useState<GroupingImpact | null>(null);
  const [saving, setSaving] = useState(false);
  const { preview, previewContent, conflict } = panel;
  const { openFile: readFile, setPreviewFile, clearPreview, setPreviewContent, savePreviewFile } = panel;
  const projectId = project?.id ?? null;

  const [pendingOpen, setPendingOpen] = useState<PendingOpen | null>(null);
  const dirty = preview !== null && preview.editable !== false && previewContent !== decodeText(preview.content);
  const dirtyRef = useRef(dirty);
  dirtyRef.current = dirty;

  // A record the caller already has (a media file from outside the project); a read under way is dropped.
  const open = useCallback(
    (next: PendingOpen) => {
      setImpact(null);
      if ("file" in next) setPreviewFile(next.file);
      else if (projectId) void readFile(projectId, next.path);
    },
    [projectId, readFile, setPreviewFile],
  );
  const openOrAsk = useCallback(
    (next: PendingOpen) => {
      if (dirtyRef.current) setPendingOpen(next);
      else open(next);
    },
    [open],
  );
  const openFile = useCallback(
    (path: string) => {
      if (projectId) openOrAsk({ path });
    },
    [projectId, openOrAsk],
  );
  const showFile = useCallback((file: WorkspaceFilePreview) => openOrAsk({ file }), [openOrAsk]);

  const close = useCallback(() => {
    setImpact(null);
    clearPreview();
  }, [clearPreview]);

  const saveGroupingPlan = async (confirmVideoImpact: boolean): Promise<boolean> => {
    if (!project || !preview) return false;
    setSaving(true);
    try {
      const result = (await projectClient.saveWorkspaceArtifact({
        projectId: project.id,
        path: preview.path,
        content: inFormOf(preview.content, previewContent),
        baseContent: preview.content,
        confirmVideoImpact,
      })) as GroupingSaveResult | null;
      const moved = result?.existingVideoPaths ?? [];
      if (result?.status === "requires_confirmation") {
        setImpact({ episode: result.episode ?? "", count: moved.length });
        return false;
      }
      setImpact(null);
      if (result?.file) setPreviewFile(result.file);
      onSaved?.();
      toast.success(
        moved.length > 0
          ? t("agent.desktop.workspaceGroupingSaveSuccess", { count: moved.length })
          : t("agent.desktop.workspaceSaveSuccess"),
      );
      return true;
    } catch (failure) {
      void frontendLogger.error("[AgentDesktopPage] Failed to save storyboard grouping plan", failure);
      toast.error(t("agent.desktop.workspaceSaveFailed", { error: errorMessageOf(failure) }));
      return false;
    } finally {
      setSaving(false);
    }
  };

  const save = async (): Promise<boolean> => {
    if (!project || !preview) return false;
    if (isVideoGroupingPlanPath(preview.path)) return saveGroupingPlan(false);
    setSaving(true);
    try {
      const saved = await savePreviewFile(project.id);
      if (saved) onSaved?.();
      return saved;
    } finally {
      setSaving(false);
    }
  };

  // The answers to "open another file over unsaved edits": a save that does
  // not go through (a conflict, a failure) keeps the edit and the file open.
  const saveAndOpen = async () => {
    const next = pendingOpen;
    setPendingOpen(null);
    if (next && (await save())) open(next);
  };
  const discardAndOpen = () => {
    const next = pendingOpen;
    setPendingOpen(null);
    if (next) open(next);
  };

  const overwrite = async () => {
    if (!project) return;
    setSaving(true);
    try {
      if (await panel.overwriteConflict(project.id)) onSaved?.();
    } finally {
      setSaving(false);
    }
  };

  const openFolder = () => {
    if (!project || !preview) return;
    const slash = preview.path.replace(/\\/g, "/").lastIndexOf("/");
    const folder = slash > 0 ? preview.path.slice(0, slash) : null;
    projectClient
      .openWorkspaceFolder({ projectId: project.id, path: folder })
      .catch((failure) => toast.error(errorMessageOf(failure)));
  };

  return {
    preview,
    previewContent,
    error: panel.errorScope === "preview" ? panel.error : "",
    isLoading: panel.isLoading || saving,
    impact,
    conflict,
    openFile,
    showFile,
    close,
    setPreviewContent,
    save: () => void save(),
    openFolder,
    /** The file asked for while the edit is unsaved, until the user answers. */
    pendingOpen,
    saveAndOpen: () => void saveAndOpen(),
    discardAndOpen,
    keepEditing: () => setPendingOpen(null),
    confirmImpact: () => void saveGroupingPlan(true),
    cancelImpact: () => setImpact(null),
    overwriteConflict: () => void overwrite(),
    takeConflict: panel.takeConflict,
    dismissConflict: panel.dismissConflict,
  };
}

export type WorkspaceFileState = ReturnType<typeof useWorkspaceFile>;
