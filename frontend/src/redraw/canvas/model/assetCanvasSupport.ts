// What the redraw asset canvas needs beside the model: the navigator's
// sections, which assets are shown, and which character a wardrobe belongs to.
import { itemVisibilityKey, knownIds, parseStored } from "../../../canvas/frame/viewStore";
import { normalizeAssetName } from "../../model/assetRecords";
import { redrawAssetSections, type RedrawAsset, type RedrawAssetModel, type RedrawAssetSection } from "./assetModel";

export interface RedrawNavigatorItem {
  id: string;
  label: string;
  meta: string;
  searchText: string;
}

export interface RedrawNavigatorSection {
  section: RedrawAssetSection;
  items: RedrawNavigatorItem[];
}

const hasTarget = (asset: RedrawAsset) =>
  Boolean(asset.target || asset.targetMain || asset.targetTurnaround || asset.targetVideo || asset.targetVoice);

function navigatorMeta(asset: RedrawAsset): string {
  if (asset.source && hasTarget(asset)) return asset.meta;
  if (asset.source) return "source";
  if (hasTarget(asset)) return "target";
  return asset.meta;
}

function searchTextOf(asset: RedrawAsset): string {
  const media = [
    asset.source,
    asset.target,
    asset.targetMain,
    asset.targetTurnaround,
    asset.targetVideo,
    asset.targetVoice,
  ];
  return [
    asset.name,
    asset.targetName,
    asset.sourceName,
    asset.characterName,
    asset.fromScene,
    asset.toScene,
    asset.meta,
    ...media.flatMap((item) => (item ? [item.name, item.path] : [])),
  ]
    .filter(Boolean)
    .join(" ")
    .toLowerCase();
}

export function redrawNavigatorSections(model: RedrawAssetModel): RedrawNavigatorSection[] {
  return redrawAssetSections.map((section) => ({
    section,
    items: model[section].map((asset) => ({
      id: asset.id,
      label: asset.name,
      meta: navigatorMeta(asset),
      searchText: searchTextOf(asset),
    })),
  }));
}

export const navigatorMatches = (item: RedrawNavigatorItem, query: string): boolean =>
  !query.trim() || item.searchText.includes(query.trim().toLowerCase());

export type RedrawAssetVisibility = Record<RedrawAssetSection, string[]>;

export const assetVisibilityKey = (scope: string) => itemVisibilityKey(scope, "redraw-assets-v2");

const DEFAULT_VISIBLE = 4;

/**
 * The shown asset ids of each section: a stored list replaces the default
 * (the first four) for its section; unknown ids and repeats are dropped, and
 * anything but {"visible": {section: [ids]}} counts as nothing stored.
 */
export function readAssetVisibility(stored: string | null, model: RedrawAssetModel): RedrawAssetVisibility {
  const parsed = parseStored(stored);
  const inner = parsed && typeof parsed === "object" ? (parsed as { visible?: unknown }).visible : null;
  const visible = inner && typeof inner === "object" && !Array.isArray(inner) ? (inner as Record<string, unknown>) : {};
  const result = {} as RedrawAssetVisibility;
  for (const section of redrawAssetSections) {
    const ids = new Set(model[section].map((asset) => asset.id));
    result[section] =
      knownIds(visible[section], ids) ?? model[section].slice(0, DEFAULT_VISIBLE).map((asset) => asset.id);
  }
  return result;
}

export const storedAssetVisibility = (visibility: RedrawAssetVisibility) => JSON.stringify({ visible: visibility });

export function visibleRedrawAssets(model: RedrawAssetModel, visibility: RedrawAssetVisibility): RedrawAssetModel {
  const result = {} as RedrawAssetModel;
  for (const section of redrawAssetSections) {
    const shown = new Set(visibility[section]);
    result[section] = model[section].filter((asset) => shown.has(asset.id));
  }
  return result;
}

/** Wardrobe id → character id: the character of the same normalised name, else one named inside the wardrobe. */
export function wardrobeCharacterLinks(model: RedrawAssetModel): Map<string, string> {
  const links = new Map<string, string>();
  for (const wardrobe of model.wardrobes) {
    const owner = normalizeAssetName(wardrobe.characterName);
    const haystack = normalizeAssetName(
      [wardrobe.name, wardrobe.targetName, wardrobe.characterName, wardrobe.target?.path ?? ""].join(" "),
    );
    const character =
      model.characters.find((asset) => owner && normalizeAssetName(asset.name) === owner) ??
      model.characters.find((asset) => {
        const key = normalizeAssetName(asset.name);
        return key.length >= 1 && haystack.includes(key);
      });
    if (character) links.set(wardrobe.id, character.id);
  }
  return links;
}
