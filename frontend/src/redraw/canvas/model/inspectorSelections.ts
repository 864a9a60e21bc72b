// What the asset inspector is opened on from the redraw canvases, and which
// project files may hold the prompt of a redraw asset's picture.
import type { EpisodeGroup } from "../../../canvas/episodeGroup";
import type { InspectorSelection, PromptKind } from "../../../canvas/inspector/promptSources";
import { PROMPT_DEFINITION_FILES, standalonePromptPath } from "../../../canvas/inspector/standalonePrompt";
import { groupVideoSelection, promptKindOfAsset } from "../../../canvas/inspector/episodeSelections";
import type { CanvasMediaRef, EpisodeAsset } from "../../../canvas/media";
import { fileNameOf, looseNameKey, normalizePath } from "../../../canvas/names";
import type { RedrawAsset } from "./assetModel";

export type RedrawMediaRole = "main" | "turnaround" | "video" | "voice" | "target";

const CHARACTER_KINDS: Record<Exclude<RedrawMediaRole, "target">, PromptKind> = {
  main: "character-main",
  turnaround: "character-turnaround",
  video: "character-video",
  voice: "character-voice",
};
const TARGET_KINDS: Record<Exclude<RedrawAsset["kind"], "characters">, PromptKind> = {
  scenes: "scene-image",
  props: "prop-image",
  wardrobes: "wardrobe-image",
};

/** The inspector selection of one media tile of a redraw asset. */
export function redrawAssetSelection(
  asset: RedrawAsset,
  role: RedrawMediaRole,
  media: CanvasMediaRef | null,
  mediaLabel: string,
  wardrobeCharacter?: RedrawAsset,
): InspectorSelection {
  const character = asset.kind === "characters";
  const promptKind = character
    ? CHARACTER_KINDS[role === "target" ? "main" : role]
    : TARGET_KINDS[asset.kind as keyof typeof TARGET_KINDS];
  const owner = wardrobeCharacter?.targetTurnaround ?? wardrobeCharacter?.targetMain ?? null;
  return {
    id: `${asset.id}:${role}`,
    assetName: asset.targetName || asset.name,
    media,
    mediaLabel,
    promptKind,
    promptEnabled: promptKind !== "character-voice",
    referenceMainImagePath: asset.targetMain?.path,
    referenceImagePath: owner?.path,
    referenceImageCount: [asset.source, asset.targetMain, asset.targetTurnaround].filter(Boolean).length,
    sourcePath: asset.sourcePath || undefined,
    workflow: "redraw",
  };
}

/** The inspector selection of a group storyboard picture. */
export function redrawStoryboardSelection(group: EpisodeGroup, mediaLabel: string): InspectorSelection | null {
  const board = group.storyboard;
  if (!board?.media) return null;
  return {
    id: `storyboard:${group.id}`,
    assetName: group.groupLabel,
    media: board.media,
    mediaLabel,
    promptKind: "group-storyboard-image",
    promptEnabled: true,
    storyboard: { episode: board.episode, group: board.group, prompt: board.prompt, usedForVideo: board.usedForVideo },
    workflow: "redraw",
  };
}

/** The inspector selection of a reference asset of the episode canvas. */
export function redrawReferenceSelection(asset: EpisodeAsset): InspectorSelection {
  const promptKind = promptKindOfAsset(asset);
  return {
    id: `reference:${asset.id}`,
    assetName: asset.name,
    media: asset.media ?? null,
    mediaLabel: asset.media?.label ?? asset.detail,
    promptKind,
    promptEnabled: promptKind !== "character-voice",
    workflow: "redraw",
  };
}

/** The inspector selection of a group's generated video, naming the assets wired to the group. */
export function redrawGroupVideoSelection(group: EpisodeGroup, mediaLabel: string): InspectorSelection {
  const selection = groupVideoSelection(group, mediaLabel);
  return {
    ...selection,
    episodeGroup: { ...selection.episodeGroup!, connectedAssets: group.references },
    workflow: "redraw",
  };
}

/** A video shown for viewing only: a group's source video or the merged episode. */
export function redrawVideoOnlySelection(
  id: string,
  name: string,
  media: CanvasMediaRef,
  mediaLabel: string,
): InspectorSelection {
  return {
    id,
    assetName: name,
    media,
    mediaLabel,
    promptKind: "episode-group-video",
    promptEnabled: false,
    workflow: "redraw",
  };
}

const REDRAW_PATH = /^转绘方案\/|redraw|localiz|localised|本地化|转绘/i;
const ASSET_FILE_WORDS = /prompt|registry|confirmation|asset|character|scene|prop|提示词|确认|资产|角色|场景|道具/i;
const KIND_WORDS: Partial<Record<PromptKind, RegExp>> = {
  "character-main": /character|role|cast|asset|registry|confirmation|prompt|角色|人物|资产|确认|提示词/i,
  "character-turnaround":
    /character|role|cast|asset|registry|confirmation|prompt|角色|人物|资产|确认|提示词|sheet|turnaround|三视图|多视图/i,
  "character-video": /character|role|cast|asset|registry|confirmation|prompt|角色|人物|资产|确认|提示词|video|视频/i,
  "character-voice":
    /character|role|cast|asset|registry|confirmation|prompt|角色|人物|资产|确认|提示词|voice|audio|音色|音频/i,
  "scene-image": /scene|location|environment|asset|registry|prompt|场景|环境|资产|提示词/i,
  "prop-image": /prop|asset|registry|prompt|道具|资产|提示词/i,
};
const IMAGE_JOB_FILES =
  /(^|\/)(image_results|image_asset_results|image_prompts|image_asset_prompts|image_job_queue|image_asset_job_queue)\.json$/i;
const BATCH_FILES = /^\.mirevak\/redraw\/(source_assets|target_assets)/i;

function rank(path: string, names: readonly string[]): number {
  const name = fileNameOf(path).toLowerCase();
  if (name === "image_asset_results.json") return 0;
  if (name === "image_asset_prompts.json") return 1;
  if (name === "image_job_queue.json") return 2;
  const loose = looseNameKey(name);
  if (names.some((key) => key.length >= 2 && loose.includes(key))) return 3;
  if (/prompt|提示词/i.test(path)) return 4;
  if (/registry|confirmation|确认/i.test(path)) return 5;
  return 6;
}

/**
 * The files searched for a redraw asset's prompt, in order: the character's
 * stand-alone prompt file, the kind's definition files, the file the asset
 * was read from, then the redraw asset files of the listing ranked by
 * how likely they hold image prompts.
 */
export function redrawPromptCandidates(
  selection: InspectorSelection,
  listing: readonly string[],
  wardrobeFiles: readonly string[] = [],
): string[] {
  const paths = listing.map(normalizePath);
  const present = new Set(paths.map((path) => path.toLowerCase()));
  const kind = selection.promptKind;
  const pictures = kind === "character-main" || kind === "character-turnaround";
  const definitions =
    kind === "wardrobe-image"
      ? [...wardrobeFiles]
      : PROMPT_DEFINITION_FILES[kind === "scene-image" ? "scene" : kind === "prop-image" ? "prop" : "character"].filter(
          (path) => present.has(path.toLowerCase()),
        );
  const words = KIND_WORDS[kind];
  const names = [selection.assetName, selection.media?.name ?? ""].map(looseNameKey);
  const assetFiles = words
    ? paths
        .filter(
          (path) =>
            /\.json$/i.test(path) &&
            !BATCH_FILES.test(path) &&
            ((REDRAW_PATH.test(path) && ASSET_FILE_WORDS.test(path) && words.test(path)) ||
              (pictures && IMAGE_JOB_FILES.test(path))),
        )
        .map((path, index) => ({ path, index, rank: rank(path, names) }))
        .sort((a, b) => a.rank - b.rank || a.index - b.index)
        .map(({ path }) => path)
    : [];
  const own = [selection.sourcePath ?? ""].filter((path) => path !== "");
  const standalone = [standalonePromptPath(selection)].filter((path) => path !== "");
  return [...new Set([...standalone, ...definitions, ...own, ...assetFiles])];
}
