// What the inspector is opened on from an episode canvas of either workflow:
// a reference asset's prompt kind and a group's generated video.
import type { CanvasMediaRef, EpisodeAsset } from "../media";
import type { InspectorSelection, PromptKind } from "./promptSources";

/** The prompt kind of an episode asset. */
export function promptKindOfAsset(asset: EpisodeAsset): PromptKind {
  const path = asset.media?.path ?? asset.path ?? "";
  if (asset.media?.role === "video") return "character-video";
  if (asset.media?.role === "voice" || asset.kind === "audio") return "character-voice";
  if (asset.kind === "scene") return "scene-image";
  if (asset.kind === "wardrobe") return "wardrobe-image";
  if (asset.kind === "character")
    return /多视图|三视图|turnaround|multi-view/i.test(path) ? "character-turnaround" : "character-main";
  return "prop-image";
}

/** The inspector selection of a group's generated video, carrying the group's prompt. */
export function groupVideoSelection(
  group: {
    id: string;
    groupKey: string;
    groupLabel: string;
    groupNumber: number | null;
    prompt: string;
    video: CanvasMediaRef | null;
  },
  mediaLabel: string,
): InspectorSelection {
  return {
    id: `group:${group.id}`,
    assetName: group.groupLabel,
    media: group.video,
    mediaLabel,
    promptKind: "episode-group-video",
    promptEnabled: true,
    episodeGroup: {
      groupId: group.id,
      groupKey: group.groupKey,
      groupLabel: group.groupLabel,
      groupNumber: group.groupNumber,
      promptText: group.prompt,
    },
  };
}
