import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { frontendLogger, type WorkspaceFilePreview } from "../../bridge";
import { projectClient } from "../../bridge/projectClient";
import { shownError } from "../../shared/lib/nativeRefusals";
import { useUnsavedEdit } from "../../shared/lib/useHeldEdit";
import type { Translate } from "../../shared/lib/textKeys";
import { projectGoneRefusal } from "../../shared/lib/unsavedEdits";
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
 * Every way out of an unsaved edit asks the page's one question first (save,
 * discard, or keep editing): opening another file, closing the file, another
 * project, signing out or the window closing. Another project shows none of
 * this one's files.
 */
export function useWorkspaceFile(
  shown: { id: string; path: string } | null,
  panel: WorkspacePanelHook,
  onSaved?: () => void,
) {
  const { t } = useTranslation();
  const [impact, setImpact] = useState<GroupingImpact | null>(null);
  const [saving, setSaving] = useState(false);
  const { preview, previewContent, conflict } = panel;
  const { openFile: readFile, setPreviewFile, clearPreview, setPreviewContent, savePreviewFile } = panel;

  const dirty = preview !== null && preview.editable !== false && previewContent !== decodeText(preview.content);
  const savedText = preview ? decodeText(preview.content) : "";

  // Every move here to another project asks about an unsaved edit first, so
  // a shown project that goes while the edit is unsaved was deleted
  // elsewhere (another window): the edit stays with its own project, which
  // the page's question names and cannot save into, until the user lets it
  // go. Another project shows none of this one's files.
  const [lastShown, setLastShown] = useState(shown);
  if (shown && (shown.id !== lastShown?.id || shown.path !== lastShown.path)) setLastShown(shown);
  const orphaned = !shown && dirty && lastShown !== null;
  const project = shown ?? (orphaned ? lastShown : null);
  const projectId = project?.id ?? null;
  useEffect(() => {
    if (orphaned) return;
    setImpact(null);
    clearPreview();
  }, [shown?.id, orphaned, clearPreview]);

  // A record the caller already has (a media file from outside the project); a read under way is dropped.
  const open = useCallback(
    (next: PendingOpen) => {
      setImpact(null);
      if ("file" in next) setPreviewFile(next.file);
      else if (projectId) void readFile(projectId, next.path);
    },
    [projectId, readFile, setPreviewFile],
  );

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
      toast.error(t("agent.desktop.workspaceSaveFailed", { error: shownError(failure, t) }));
      return false;
    } finally {
      setSaving(false);
    }
  };

  // What the file's project no longer takes says why.
  const refusedAsGone = () => {
    if (orphaned && project) toast.error(projectGoneRefusal(project.id)(t as Translate));
    return orphaned;
  };

  const save = async (): Promise<boolean> => {
    if (!project || !preview || refusedAsGone()) return false;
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

  // While the edit is unsaved the page knows it: every way out (another file,
  // closing it, another project, the window closing) asks the page's question.
  // A save that does not go through (a conflict, a failure) keeps the edit.
  const ask = useUnsavedEdit(dirty, {
    thing: "file",
    projectId: projectId ?? "",
    label: () => preview?.path ?? "",
    save,
    discard: () => setPreviewContent(savedText),
  });
  const openOrAsk = useCallback((next: PendingOpen) => ask("open", () => open(next)), [open, ask]);
  const openFile = useCallback(
    (path: string) => {
      if (projectId) openOrAsk({ path });
    },
    [projectId, openOrAsk],
  );
  const showFile = useCallback((file: WorkspaceFilePreview) => openOrAsk({ file }), [openOrAsk]);

  /** Closes the open file, asking first over an unsaved edit. */
  const close = useCallback(() => {
    ask("close", () => {
      setImpact(null);
      clearPreview();
    });
  }, [ask, clearPreview]);

  // The answers to a refused save: write over the changed file, or make the deleted one again.
  const saveAgain = async (how: "overwriteConflict" | "recreateDeleted") => {
    if (!project) return;
    setSaving(true);
    try {
      if (await panel[how](project.id)) onSaved?.();
    } finally {
      setSaving(false);
    }
  };

  const openFolder = () => {
    if (!project || !preview || refusedAsGone()) return;
    const slash = preview.path.replace(/\\/g, "/").lastIndexOf("/");
    const folder = slash > 0 ? preview.path.slice(0, slash) : null;
    projectClient
      .openWorkspaceFolder({ projectId: project.id, path: folder })
      .catch((failure) => toast.error(shownError(failure, t)));
  };

  return {
    /** The project of the open file: the one shown, or the one its edit outlived. */
    project,
    /** The edit outlived its project, which can no longer take it. */
    orphaned,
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
    confirmImpact: () => void saveGroupingPlan(true),
    cancelImpact: () => setImpact(null),
    overwriteConflict: () => void saveAgain("overwriteConflict"),
    /** A save found the file deleted on disk; the edit waits. */
    deleted: panel.deleted,
    recreateDeleted: () => void saveAgain("recreateDeleted"),
    dismissDeleted: panel.dismissDeleted,
    takeConflict: panel.takeConflict,
    dismissConflict: panel.dismissConflict,
  };
}

export type WorkspaceFileState = ReturnType<typeof useWorkspaceFile>;
