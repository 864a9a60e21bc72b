import type { WorkspaceEntry } from "../../bridge";
import type { AgentGuide, CanvasAssetTarget } from "../handlers";
import type { DramaPanelModel } from "../panel/panelModel";
import type { WorkbenchAction } from "./workbenchActions";

/** What every section reads: the panel model, its actions and the ways to open things. */
export interface SectionContext {
  panel: DramaPanelModel;
  actions: Record<string, WorkbenchAction[]>;
  projectPath: string;
  indexLoading: boolean;
  onOpenWorkspacePath(path: string): void;
  onOpenEntry(entry: WorkspaceEntry): void;
  onOpenAssetsCanvas?(): void;
  onOpenCanvasAsset?(target: CanvasAssetTarget): void;
  onOpenCanvasEpisode?(target: { episodeNumber: number; groupId?: string | null }): void;
  onGuideAgentAction?(guide: AgentGuide): void;
  onRequestAgentInstruction?(text: string): void;
}
