// Asking the agent to make an asset again: the instruction that names the
// asset, its files and the edited prompt, and the mark that shows the asset
// as being regenerated until its file changes.
import type { TFunction } from "i18next";
import type { TextName } from "../../shared/lib/textKeys";
import type { CanvasMediaRef, EpisodeAsset, WorkspaceEntry } from "../media";
import { normalizePath } from "../names";
import type { InspectorSelection, PromptKind } from "./promptSources";

const K = "agent.desktop.skillCanvas.assetCanvas";
const EPISODE = "agent.desktop.skillCanvas.episodeCanvas";
const REDRAW_EPISODE = "agent.desktop.skillCanvas.redrawEpisodeCanvas";

export const IMAGE_PARAMETERS = { imageAspectRatio: "16:9", imageWidth: 2560, imageHeight: 1440 };

const ASSET_TYPE: Partial<Record<PromptKind, TextName<typeof K>>> = {
  "character-main": "characters",
  "character-turnaround": "characters",
  "character-video": "characters",
  "character-voice": "characters",
  "scene-image": "scenes",
  "prop-image": "props",
  "wardrobe-image": "wardrobes",
};

/** One line per asset wired to a group: kind, name, detail and path, or the "none" text. */
export function connectedAssetLines(t: TFunction, assets: readonly EpisodeAsset[]): string {
  if (assets.length === 0) return t(`${EPISODE}.noReferencedAssets`);
  return assets
    .map((asset) => {
      const kind = t(`${EPISODE}.assetKinds.${asset.kind}`);
      const path = asset.path || asset.media?.path || "no-path";
      return `- ${kind}｜${asset.name}｜${asset.detail || kind}｜${path}`;
    })
    .join("\n");
}

/** Whether the selection's media is a video, so Regenerate makes a video. */
export function regeneratesVideo(selection: InspectorSelection): boolean {
  return (
    selection.promptKind === "character-video" ||
    selection.promptKind === "episode-group-video" ||
    selection.media?.role === "video"
  );
}

/** The media path a pending regeneration is kept under. */
export const regenerationKeyOf = (media: CanvasMediaRef | null) => media?.path || media?.id || "";

/** What the listing says about a file; a change of it ends the pending mark. */
export function fingerprintOf(path: string, entries: readonly WorkspaceEntry[]): string {
  const wanted = normalizePath(path);
  const entry = entries.find((e) => !e.isDir && normalizePath(e.path) === wanted);
  if (!entry) return `missing:${path}`;
  return ["file", path, entry.size ?? "", entry.modifiedAt ?? "", entry.thumbnailDataUrl?.length ?? 0].join(":");
}

// Paths into the workflow's own files say nothing to the agent's reader and
// may not be shown: they become neutral names.
export function withoutInternalPaths(text: string, labels: { workflow: string; service: string }): string {
  return text
    .replace(/[^\s"'“”‘’，。；：,;()（）]*agent-skills?\b[^\s"'“”‘’，。；：,;()（）]*/g, labels.workflow)
    .replace(/[^\s"'“”‘’，。；：,;()（）]*mirevak-core\b[^\s"'“”‘’，。；：,;()（）]*/g, labels.service);
}

/**
 * The instruction for one selection, or "" when the kind has none. Images
 * carry the fixed 16:9 2K parameters and the new-task requirement; group
 * videos name the assets wired to the group on the canvas.
 */
export function regenerationInstruction(
  t: TFunction,
  selection: InspectorSelection,
  prompt: string,
  promptSourcePath: string,
  extra: { mainImagePath?: string; referenceImagePath?: string },
): string {
  const assetType = ASSET_TYPE[selection.promptKind];
  const values = {
    assetName: selection.assetName,
    assetType: assetType ? t(`${K}.${assetType}`) : t(`${EPISODE}.groupVideo`),
    mediaLabel: selection.mediaLabel,
    mediaPath: selection.media?.path || selection.media?.name || t(`${K}.regeneratePathMissing`),
    prompt: prompt.trim() || t(`${K}.regeneratePromptMissing`),
    promptSourcePath: promptSourcePath || t(`${K}.regeneratePromptSourceMissing`),
    ...IMAGE_PARAMETERS,
    interpolation: { escapeValue: false },
  };
  const image = (key: TextName<typeof K>, more: Record<string, string> = {}) =>
    `${t(`${K}.regenerateImageNewTaskRequirement`)}\n\n${t(`${K}.${key}`, { ...values, ...more })}`;
  const { storyboard, episodeGroup: group } = selection;
  let text: string;
  if (storyboard)
    text = t(`${REDRAW_EPISODE}.regenerateStoryboardInstruction`, {
      episode: storyboard.episode,
      group: storyboard.group,
      prompt: values.prompt,
      interpolation: { escapeValue: false },
    });
  else if (group)
    text = t(`${K}.regenerateEpisodeGroupVideoInstruction`, {
      ...values,
      connectedAssets: connectedAssetLines(t, group.connectedAssets ?? []),
      groupId: group.groupId || selection.assetName,
      groupKey: group.groupKey || selection.assetName,
      groupLabel: group.groupLabel || selection.assetName,
    });
  else if (!assetType) return "";
  else if (regeneratesVideo(selection)) text = t(`${K}.regenerateVideoInstruction`, values);
  else if (selection.promptKind === "character-turnaround")
    text = image("regenerateCharacterTurnaroundImageInstruction", {
      mainImagePath: extra.mainImagePath || t(`${K}.regenerateMainImageMissing`),
    });
  else if (selection.promptKind === "wardrobe-image")
    text = image("regenerateWardrobeImageInstruction", {
      referenceImagePath: extra.referenceImagePath || t(`${K}.regenerateReferenceImageMissing`),
    });
  else text = image("regenerateImageInstruction");
  return withoutInternalPaths(text, {
    workflow: t(`${K}.internalWorkflowLabel`),
    service: t(`${K}.generationServiceLabel`),
  });
}
