// What the drama panel and canvases ask of the desktop. The desktop carries
// these out; the panel itself calls no native command.
import type { DramaPathContract } from "./model/pathContract";
import type { DramaProjectConfig, DramaSetting } from "./model/projectConfig";
import type { WorkspaceFilePreview } from "../bridge";
import type { RefusedDocument } from "../shared/lib/textFile";
import type { SaveOutcome } from "../shared/lib/unsavedEdits";
import type { DramaAssetFocus } from "./canvas/assetFocus";
import type { CanvasFocus as SharedCanvasFocus, CanvasFocusRequest as SharedCanvasFocusRequest } from "../canvas/frame";

/** A message the agent posts in the chat, and what it leaves in the composer. */
export interface AgentGuide {
  message: string;
  composerDraft: string;
  conversationTitle?: string;
  metadata: { guide: string; composerOnly?: boolean; composerInlineHint?: boolean } & Record<string, unknown>;
}

export interface CanvasActionResult {
  ok: boolean;
  errors?: string[];
  [key: string]: unknown;
}

export interface DramaWorkspaceHandlers {
  /** Saves the settings; with `changed`, only those go over what the document holds. */
  /** True once written; else why not. */
  onSaveProjectConfig(config: DramaProjectConfig, changed?: readonly DramaSetting[]): Promise<SaveOutcome>;
  onResetWorkbench(): Promise<void>;
  onGenerateNarratorVoice(prompt: string): Promise<CanvasActionResult>;
  onRunDramaCanvasAction(request: { action: string; payload: unknown }): Promise<CanvasActionResult>;
  onRunRedrawCanvasAction(request: { action: string; payload: unknown }): Promise<CanvasActionResult>;
  onRequestAgentInstruction(text: string): void;
  onSubmitAgentInstruction(text: string): Promise<boolean>;
  onGuideAgentAction(guide: AgentGuide): Promise<void>;
  onOpenAssetsCanvas(): void;
  onOpenCanvasEpisode(target: { episodeNumber: number; groupId?: string | null }): void;
  /** Opens the asset canvas on one asset, with its inspector. */
  onOpenCanvasAsset(target: CanvasAssetTarget): void;
  onOpenTargetAssetsCanvas(): void;
}

export interface DramaWorkspaceData {
  projectConfig: DramaProjectConfig;
  pathContract: DramaPathContract;
  projectConfigPath: string | null;
  /** The version of the settings file as read, null while there is none. */
  projectConfigVersion: string | null;
  workbenchDefinitionFile: WorkspaceFilePreview | null;
  semanticFiles: WorkspaceFilePreview[];
  /** Why the settings document, there, could not be read (the native reason); null when read or absent. */
  projectConfigRefused?: RefusedDocument | null;
  /** The project's documents that are there but were refused on read, each with the native reason. */
  refusedDocuments?: RefusedDocument[];
  memberRegion: "CN" | "EN" | null;
  isResettingWorkbench: boolean;
}

/** The asset a focus request names (kind, and its name, files or wardrobe scenes). */
export type CanvasAssetTarget = Omit<DramaAssetFocus, "requestKey">;

/** Where the drama canvas should look when it opens: the assets, one asset, or an episode's group. */
export type CanvasFocusRequest = SharedCanvasFocusRequest<CanvasAssetTarget>;
export type CanvasFocus = SharedCanvasFocus<CanvasAssetTarget>;
