// The inspector selection of a canvas item: its prompt kind and the files
// that may hold its prompt.
import type { EpisodeAsset } from "../../shared/canvas/media";
import { definitionKindOf } from "../assetFiles";
import type { DramaAssetModel } from "../assetModel";
import { promptKindOfAsset } from "../../shared/canvas/inspector/episodeSelections";
import type { InspectorSelection } from "../../shared/canvas/inspector/promptSources";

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
