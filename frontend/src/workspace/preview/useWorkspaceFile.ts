import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, frontendLogger, type WorkspaceFilePreview } from "../../bridge";
import { projectClient } from "../../bridge/projectClient";
import { guardedWrite, projectFiles } from "../../shared/lib/guardedWrite";
import { isVideoGroupingPlanPath } from "./fileKinds";

interface GroupingSaveResult {
  status?: string;
  episode?: string;
  existingVideoPaths?: string[];
  file?: WorkspaceFilePreview;
}

export interface GroupingImpact {
  episode: string;
  count: number;
}

/**
 * One open workspace file of the desktop: reading it, the edited text and
 * saving. A save first reads the file again and writes only when it is
 * still what was opened; a video-grouping plan is saved only through the
 * native grouping saver, which asks before generated videos are invalidated.
 */
export function useWorkspaceFile(project: { id: string; path: string } | null, onSaved?: () => void) {
  const { t } = useTranslation();
  const [preview, setPreview] = useState<WorkspaceFilePreview | null>(null);
  const [previewContent, setPreviewContent] = useState("");
  const [error, setError] = useState("");
  const [isLoading, setLoading] = useState(false);
  const [impact, setImpact] = useState<GroupingImpact | null>(null);
  const sequence = useRef(0);

  const show = useCallback((file: WorkspaceFilePreview) => {
    setPreview(file);
    setPreviewContent(file.content);
  }, []);

  const openFile = useCallback(
    (path: string) => {
      if (!project) return;
      const ticket = ++sequence.current;
      setLoading(true);
      setError("");
      projectClient
        .readWorkspaceFile(project.id, path)
        .then((file) => {
          if (ticket === sequence.current) show(file);
        })
        .catch((failure: unknown) => {
          if (ticket !== sequence.current) return;
          setPreview(null);
          setError(errorMessageOf(failure));
        })
        .finally(() => {
          if (ticket === sequence.current) setLoading(false);
        });
    },
    [project, show],
  );

  // A record the caller already has (a media file from outside the project); a read under way is dropped.
  const showFile = useCallback(
    (file: WorkspaceFilePreview) => {
      sequence.current++;
      setLoading(false);
      setError("");
      setImpact(null);
      show(file);
    },
    [show],
  );

  const close = useCallback(() => {
    sequence.current++;
    setPreview(null);
    setPreviewContent("");
    setError("");
    setLoading(false);
    setImpact(null);
  }, []);

  const saveGroupingPlan = async (confirmVideoImpact: boolean) => {
    if (!project || !preview) return;
    setLoading(true);
    try {
      const result = (await projectClient.saveWorkspaceArtifact({
        projectId: project.id,
        path: preview.path,
        content: previewContent,
        baseContent: preview.content,
        confirmVideoImpact,
      })) as GroupingSaveResult | null;
      const moved = result?.existingVideoPaths ?? [];
      if (result?.status === "requires_confirmation") {
        setImpact({ episode: result.episode ?? "", count: moved.length });
        return;
      }
      setImpact(null);
      if (result?.file) show(result.file);
      onSaved?.();
      toast.success(
        moved.length > 0
          ? t("agent.desktop.workspaceGroupingSaveSuccess", { count: moved.length })
          : t("agent.desktop.workspaceSaveSuccess"),
      );
    } catch (failure) {
      void frontendLogger.error("[AgentDesktopPage] Failed to save storyboard grouping plan", failure);
      toast.error(t("agent.desktop.workspaceSaveFailed", { error: errorMessageOf(failure) }));
    } finally {
      setLoading(false);
    }
  };

  const save = async () => {
    if (!project || !preview) return;
    if (isVideoGroupingPlanPath(preview.path)) return saveGroupingPlan(false);
    setLoading(true);
    try {
      // The agent may have written the file since it was opened: then its
      // version is shown instead and nothing is written over it.
      const result = await guardedWrite(projectFiles(project.id), preview, previewContent);
      if (result.kind === "changed") {
        show(result.current);
        onSaved?.();
        toast.warning(t("agent.desktop.fileChangedElsewhere", { path: preview.path }));
        return;
      }
      show(result.file);
      onSaved?.();
      toast.success(t("agent.desktop.workspaceSaveSuccess"));
    } catch (failure) {
      // The edited text stays, so nothing typed is lost.
      toast.error(t("agent.desktop.workspaceSaveFailed", { error: errorMessageOf(failure) }));
    } finally {
      setLoading(false);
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
    error,
    isLoading,
    impact,
    openFile,
    showFile,
    close,
    setPreviewContent,
    save: () => void save(),
    openFolder,
    confirmImpact: () => void saveGroupingPlan(true),
    cancelImpact: () => setImpact(null),
  };
}

export type WorkspaceFileState = ReturnType<typeof useWorkspaceFile>;
