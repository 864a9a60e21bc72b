import { useEffect, type RefObject } from "react";
import { toast } from "sonner";
import type { ProjectRecord } from "../bridge";
import { i18next } from "../locales";
import { RedrawWorkspacePanel } from "../redraw/workspace/RedrawWorkspacePanel";
import { useRedrawWorkspace } from "../redraw/workspace/useRedrawWorkspace";
import type { ProjectClass } from "./projectClassification";

// Projects already seen waiting for an execution mode since the page loaded.
const seenWaiting = new Set<string>();

interface Input {
  project: ProjectRecord | null;
  kind: ProjectClass;
  taskRunning: boolean;
  composerRef: RefObject<HTMLDivElement | null>;
  setPrompt(text: string): void;
  showWorkbench(): void;
  showCanvas(): void;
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
  setPrompt,
  showWorkbench,
  showCanvas,
}: Input) {
  const variant = kind === "redraw" ? "canonical" : kind === "legacy-redraw" ? "legacy" : null;
  const data = useRedrawWorkspace(project, variant, taskRunning);
  const waiting = data?.onboardingStatus === "selection_required" ? data.project.id : null;

  useEffect(() => {
    if (!waiting || seenWaiting.has(waiting)) return;
    seenWaiting.add(waiting);
    showWorkbench();
  }, [waiting, showWorkbench]);

  const workbench = data ? (
    <RedrawWorkspacePanel
      data={data}
      onRequestAgentInstruction={(text) => {
        setPrompt(text.trim());
        composerRef.current?.querySelector<HTMLTextAreaElement>("textarea")?.focus();
      }}
      onOpenTargetAssetsCanvas={showCanvas}
      onOpenCanvasEpisode={showCanvas}
    />
  ) : null;

  return {
    workbench,
    /** A quiet reload of the redraw workspace's files. */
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
