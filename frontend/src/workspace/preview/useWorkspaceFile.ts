import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { frontendLogger, type WorkspaceFilePreview } from "../../bridge";
import { projectClient } from "../../bridge/projectClient";
import { shownError } from "../../shared/lib/nativeRefusals";
import { useUnsavedEdit } from "../../shared/lib/useHeldEdit";
import type { Translate } from "../../shared/lib/textKeys";
import { failedRefusal, projectGoneRefusal, type SaveOutcome } from "../../shared/lib/unsavedEdits";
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

  const saveGroupingPlan = async (confirmVideoImpact: boolean): Promise<SaveOutcome> => {
    if (!project || !preview) return true;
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
        const episode = result.episode ?? "";
        setImpact({ episode, count: moved.length });
        return (tr) => tr("agent.desktop.workspaceGroupingVideoImpactMessage", { episode, count: moved.length });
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
      return failedRefusal(failure);
    } finally {
      setSaving(false);
    }
  };

  // What the file's project no longer takes says why.
  const refusedAsGone = () => {
    if (orphaned && project) toast.error(projectGoneRefusal(project.id)(t as Translate));
    return orphaned;
  };

  // The save on its way and the text it writes: a way out that asks to save meanwhile waits for it.
  const inFlight = useRef<{ done: Promise<SaveOutcome>; text: string } | null>(null);
  const track = (run: () => Promise<SaveOutcome>) => {
    const done = run().finally(() => {
      if (inFlight.current?.done === done) inFlight.current = null;
    });
    inFlight.current = { done, text: previewContent };
    return done;
  };

  const saveWith = (write: (projectId: string) => Promise<SaveOutcome>) =>
    track(async () => {
      if (!project || !preview) return true;
      if (refusedAsGone()) return projectGoneRefusal(project.id);
      if (isVideoGroupingPlanPath(preview.path)) return saveGroupingPlan(false);
      setSaving(true);
      try {
        const outcome = await write(project.id);
        if (outcome === true) onSaved?.();
        return outcome;
      } finally {
        setSaving(false);
      }
    });
  const save = () => saveWith(savePreviewFile);

  // The question's save waits for a save on its way (whose refusal is the
  // answer), then goes where a refused save said it would: over the changed
  // file, or the deleted one made again.
  const saveForQuestion = async (): Promise<SaveOutcome> => {
    const before = inFlight.current;
    if (before) {
      const outcome = await before.done;
      // Nothing typed since (the question stands over the editor meanwhile).
      if (outcome !== true || before.text === previewContent) return outcome;
    }
    return saveWith(panel.saveAgain);
  };

  // While the edit is unsaved the page knows it: every way out (another file,
  // closing it, another project, the window closing) asks the page's question.
  // A save that does not go through (a conflict, a failure) keeps the edit.
  const ask = useUnsavedEdit(dirty, {
    thing: "file",
    projectId: projectId ?? "",
    label: () => preview?.path ?? "",
    save: saveForQuestion,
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
      if ((await panel[how](project.id)) === true) onSaved?.();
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
