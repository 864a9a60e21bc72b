import type { ReactNode } from "react";
import type { RedrawWorkspaceData } from "./useRedrawWorkspace";

/** The desktop's file inspector, which shows JSON and text files in place of the board while one is open. */
export interface RedrawFileInspector {
  isOpen: boolean;
  open(path: string): void;
  close(): void;
  view: ReactNode;
}

/** What the desktop hands the redraw workspace. */
export interface RedrawWorkspacePanelProps {
  data: RedrawWorkspaceData;
  onRequestAgentInstruction(text: string): void;
  onOpenTargetAssetsCanvas(): void;
  onOpenCanvasEpisode(target: { episodeNumber: number }): void;
  fileInspector: RedrawFileInspector;
}
