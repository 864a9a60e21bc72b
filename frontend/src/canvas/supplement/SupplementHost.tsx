// How an episode canvas reaches the pickup-shot dialog and the project's
// supplement tasks: the desktop publishes them here, the canvases only ask.
import { useSyncExternalStore } from "react";
import type { EpisodeAsset } from "../media";
import { createExternalStore } from "../../shared/externalStore";
import type { SupplementDraft, SupplementWorkflow } from "./model";
import type { SupplementTaskRecord } from "./tasks";

export interface OpenSupplementOptions {
  draft: SupplementDraft;
  workflow: SupplementWorkflow;
  /** The parsed project configuration (style, aspect ratio), or null. */
  projectConfig: unknown;
  /** The confirmed video model of a redraw project, when one is confirmed. */
  confirmedModel?: string | null;
  /** The project assets the picker offers. */
  projectAssets: readonly EpisodeAsset[];
}

export interface SupplementHost {
  openSupplement(options: OpenSupplementOptions): void;
  /**
   * The redraw project's confirmed video model as its configuration says now;
   * an open redraw dialog follows it until the user picks a model there.
   */
  followConfirmedModel(model: string | null): void;
  supplementTasks: readonly SupplementTaskRecord[];
}

export const supplementHostStore = createExternalStore<SupplementHost | null>(null);

/** Null while no desktop offers pickup shots. */
export const useSupplementHost = () => useSyncExternalStore(supplementHostStore.subscribe, supplementHostStore.get);
