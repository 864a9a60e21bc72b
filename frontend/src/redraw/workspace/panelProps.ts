import type { RedrawWorkspaceData } from "./useRedrawWorkspace";

/** What the desktop hands the redraw workspace. */
export interface RedrawWorkspacePanelProps {
  data: RedrawWorkspaceData;
  onRequestAgentInstruction(text: string): void;
  onOpenTargetAssetsCanvas(): void;
  onOpenCanvasEpisode(target: { episodeNumber: number }): void;
}
