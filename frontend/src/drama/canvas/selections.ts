// The inspector selection of a canvas item: its prompt kind and the files
// that may hold its prompt.
import type { CanvasMediaRef, EpisodeAsset } from "../../canvas/media";
import { normalizePath } from "../../canvas/names";
import type { TextName } from "../../shared/lib/textKeys";
import { definitionKindOf } from "../assetFiles";
import type { DramaAssetModel } from "../assetModel";
import { promptKindOfAsset } from "../../canvas/inspector/episodeSelections";
import type { InspectorSelection, PromptKind } from "../../canvas/inspector/promptSources";
import type { FocusedAsset } from "./assetFocus";

const DEFINITION_FILES: Record<string, string[]> = {
  character: ["资产/角色/角色定义.json", "assets/characters/character-definitions.json"],
  scene: ["资产/场景/场景定义.json", "assets/scenes/scene-definitions.json"],
  prop: ["资产/道具/道具定义.json", "assets/props/prop-definitions.json"],
};

/** Definition files of a kind, the asset's own first. */
export function definitionCandidates(
  kind: string,
  sourcePath: string | undefined,
  present: readonly string[],
): string[] {
  const own = sourcePath ? [sourcePath] : [];
  const known = DEFINITION_FILES[kind] ?? [];
  const wardrobe = kind === "wardrobe" ? present.filter((path) => definitionKindOf(path) === "wardrobe") : [];
  return [...new Set([...own, ...known, ...wardrobe])];
}

export function inspectorSelectionOfAsset(
  asset: EpisodeAsset,
  model: DramaAssetModel,
): { selection: InspectorSelection; candidates: string[] } {
  const promptKind = promptKindOfAsset(asset);
  const list =
    asset.kind === "character"
      ? model.characters
      : asset.kind === "scene"
        ? model.scenes
        : asset.kind === "prop"
          ? model.props
          : [];
  const sourcePath = list.find((item) => item.name === asset.name)?.sourcePath;
  return {
    selection: {
      id: `asset:${asset.id}`,
      assetName: asset.name,
      media: asset.media ?? null,
      mediaLabel: asset.media?.label ?? asset.detail,
      promptKind,
      promptEnabled: promptKind !== "character-voice",
      sourcePath,
    },
    candidates: definitionCandidates(asset.kind, sourcePath, []),
  };
}

export type AssetSelectionKind = "character" | "scene" | "prop" | "wardrobe";

/** The inspector on one media of an asset card; without media, on the asset's definition. */
export function assetCardSelection(
  asset: {
    name: string;
    kind: AssetSelectionKind;
    sourcePath: string;
    promptKind: PromptKind;
    references?: Pick<InspectorSelection, "referenceMainImagePath" | "referenceImagePath">;
  },
  media: CanvasMediaRef | null,
  label: string,
  wardrobeSources: readonly string[],
): { selection: InspectorSelection; candidates: string[] } {
  return {
    selection: {
      id: `${asset.kind}:${asset.name}:${asset.promptKind}`,
      assetName: asset.name,
      media,
      mediaLabel: label,
      promptKind: asset.promptKind,
      promptEnabled: asset.promptKind !== "character-voice",
      sourcePath: asset.sourcePath,
      ...asset.references,
    },
    candidates: definitionCandidates(asset.kind, asset.sourcePath, wardrobeSources),
  };
}

const samePath = (media: CanvasMediaRef | null, path: string) =>
  !!media && normalizePath(media.path).toLowerCase() === normalizePath(path).toLowerCase();

/**
 * The inspector of an asset a focus request named: for a character the media
 * the request names, else its first; without any, its definition. The label
 * is a text key of the asset canvas.
 */
export function focusedAssetSelection(
  model: DramaAssetModel,
  found: FocusedAsset,
  mediaPath: string,
): {
  asset: Parameters<typeof assetCardSelection>[0];
  media: CanvasMediaRef | null;
  /** The name of the media's label text; null where the asset's own name stands. */
  labelKey: TextName<"agent.desktop.skillCanvas.assetCanvas"> | null;
  label: string;
} | null {
  if (found.kind === "characters") {
    const item = model.characters.find((c) => c.id === found.id);
    if (!item) return null;
    const choices = [
      [item.main, "mainImage", "character-main"],
      [item.turnaround, "turnaroundImage", "character-turnaround"],
      [item.video, "referenceVideo", "character-video"],
      [item.voice, "voice", "character-voice"],
      [item.fallbackMedia, "mainImage", "character-main"],
    ] as const;
    const [media, labelKey, promptKind] = choices.find(([m]) => samePath(m, mediaPath)) ??
      choices.find(([m]) => m) ?? [null, "assetDefinition", "character-main"];
    return {
      asset: {
        name: item.name,
        kind: "character",
        sourcePath: item.sourcePath,
        promptKind,
        references: { referenceMainImagePath: item.main?.path },
      },
      media,
      labelKey,
      label: "",
    };
  }
  const item = model[found.kind].find((a) => a.id === found.id);
  if (!item) return null;
  const kind = found.kind === "scenes" ? "scene" : found.kind === "props" ? "prop" : "wardrobe";
  const name = "characterName" in item && item.characterName ? item.characterName : item.name;
  return {
    asset: {
      name,
      kind,
      sourcePath: item.sourcePath,
      promptKind: `${kind}-image`,
      references: "referenceImagePath" in item ? { referenceImagePath: item.referenceImagePath } : {},
    },
    media: item.media,
    labelKey: item.media ? null : "assetDefinition",
    label: item.name,
  };
}
