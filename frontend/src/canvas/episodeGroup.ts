// A video group of an episode as the episode canvases and the pickup-shot
// dialog see it, whichever workflow built it.
import type { CanvasMediaRef, EpisodeAsset } from "./media";

export interface EpisodeShot {
  /** The shot's label as the storyboard names it (EP02_SC05, 3). */
  label: string;
  /** 1-based position in the group. */
  ordinal: number;
  durationSeconds: number | null;
  /** The storyboard record of the shot, handed to the generation prompt. */
  payload: unknown;
}

export interface GroupStoryboard {
  media: CanvasMediaRef | null;
  references: EpisodeAsset[];
  usedForVideo: boolean;
  status: string;
  model: string;
  taskNo: string;
  prompt: string;
  episode: string;
  group: string;
}

export interface EpisodeGroup {
  /** Episode code, ":" and the group key (EP02:EP02-GROUP03). */
  id: string;
  groupLabel: string;
  groupKey: string;
  groupNumber: number | null;
  durationSeconds: number | null;
  prompt: string;
  promptStatus: "ready" | "pending";
  shots: EpisodeShot[];
  references: EpisodeAsset[];
  video: CanvasMediaRef | null;
  sourceVideo: CanvasMediaRef | null;
  supplements: CanvasMediaRef[];
  storyboard: GroupStoryboard | null;
}
