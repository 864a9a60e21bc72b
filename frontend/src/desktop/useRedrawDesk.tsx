import { useEffect, type RefObject } from "react";
import { toast } from "sonner";
import type { ProjectRecord } from "../bridge";
import type { DramaWorkspaceHandlers } from "../drama/handlers";
import { i18next } from "../locales";
import { RedrawWorkspacePanel } from "../redraw/workspace/RedrawWorkspacePanel";
import type { RedrawFileInspector } from "../redraw/workspace/panelProps";
import type { RedrawWorkflowVariant } from "../redraw/model/variant";
import { useRedrawWorkspace } from "../redraw/workspace/useRedrawWorkspace";
import { isVideoGroupingPlanPath } from "../workspace/preview/fileKinds";
import { OpenedWorkspaceFile } from "../workspace/preview/OpenedWorkspaceFile";
import { useWorkspaceFile } from "../workspace/preview/useWorkspaceFile";
import { useWorkspacePanel } from "../workspace/useWorkspacePanel";
import type { ProjectClass } from "./projectClassification";

// Projects already seen waiting for an execution mode since the page loaded.
const seenWaiting = new Set<string>();

interface Input {
  project: ProjectRecord | null;
  kind: ProjectClass;
  taskRunning: boolean;
  composerRef: RefObject<HTMLDivElement | null>;
  /** The desktop's workflow handlers: instructions go to the composer, canvases open where asked. */
  handlers: Pick<
    DramaWorkspaceHandlers,
    "onRequestAgentInstruction" | "onOpenTargetAssetsCanvas" | "onOpenCanvasEpisode"
  >;
  showWorkbench(): void;
  /** Reloads the desktop's index and git status of a project, which the canvas reads. */
  refreshProjectIndex(projectId: string): void;
}

/**
 * The redraw workspace beside the chat of a redraw project: its panel for
 * the workbench, and the gate that holds sending back until the project's
 * execution mode is chosen.
 */
export function useRedrawDesk({
  project,
  kind,
  taskRunning,
  composerRef,
  handlers,
  showWorkbench,
  refreshProjectIndex,
}: Input) {
  const variant: RedrawWorkflowVariant | null =
    kind === "redraw" ? "canonical" : kind === "legacy-redraw" ? "legacy" : null;
  const data = useRedrawWorkspace(project, variant, taskRunning, refreshProjectIndex);
  const waiting = data?.onboardingStatus === "selection_required" ? data.project.id : null;

  // JSON and text files of the board open in the workspace inspector; only a grouping plan can be edited there.
  const filePanel = useWorkspacePanel();
  const file = useWorkspaceFile(project, filePanel, () => void data?.refresh(true));
  const { openFile, close: closeFile } = file;
  const isOpen = file.preview !== null || file.error !== "" || file.isLoading;
  const fileInspector: RedrawFileInspector = {
    isOpen,
    open: openFile,
    close: closeFile,
    view: <OpenedWorkspaceFile file={file} project={project} layout="embedded" editable={isVideoGroupingPlanPath} />,
  };

  useEffect(() => {
    if (!waiting || seenWaiting.has(waiting)) return;
    seenWaiting.add(waiting);
    showWorkbench();
  }, [waiting, showWorkbench]);

  const workbench = data ? (
    <RedrawWorkspacePanel
      data={data}
      onRequestAgentInstruction={(text) => {
        handlers.onRequestAgentInstruction(text);
        composerRef.current?.querySelector<HTMLTextAreaElement>("textarea")?.focus();
      }}
      onOpenTargetAssetsCanvas={handlers.onOpenTargetAssetsCanvas}
      onOpenCanvasEpisode={({ episodeNumber }) => handlers.onOpenCanvasEpisode({ episodeNumber })}
      fileInspector={fileInspector}
    />
  ) : null;

  return {
    workbench,
    /** Whether the project is a redraw project, whose workspace this is. */
    isRedraw: data !== null,
    /** The redraw layout the desktop took the project for, or null. */
    variant,
    /** The canonical project's path contract, once its manifest is read. */
    pathContract: variant === "canonical" ? (data?.pathContract ?? null) : null,
    /** A quiet reload of the redraw workspace's files, the project's index and git status. */
    refresh: () => void data?.refresh(true),
    /** True when sending must wait; the user is shown where to choose the mode. */
    holdsSending(): boolean {
      if (!waiting) return false;
      showWorkbench();
      toast.info(i18next.t("agent.desktop.redrawWorkspace.executionModeSelectionRequired"));
      return true;
    },
  };
}
