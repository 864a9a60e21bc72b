// Wardrobe (costume change) documents and the per-episode suggestions in
// storyboard documents that say whether an episode needs one.
import { WARDROBE_IMAGE_KEYS } from "../canvas/documentKeys";
import type { AssetImageEntry } from "./assetDefinitions";
import {
  episodeDocumentNumber,
  firstPresent,
  firstText,
  flagOf,
  isImagePath,
  isJsonObject,
  numberedDocument,
  pad,
  pathList,
  type JsonObject,
} from "./semanticValues";
import { storyboardPartOf } from "./storyboardScenes";
import { promptOf } from "./videoGroups";

export type WardrobeSummary = {
  id: string;
  part: number | null;
  characterName: string;
  fromScene: string;
  toScene: string;
  redesignReason: string;
  clothing: string;
  prompt: string;
  reuseExisting: boolean;
  reuseSource: string;
  sourcePath: string;
  imagePathHints: string[];
  imageEntries: AssetImageEntry[];
};

export type WardrobeSuggestion = {
  part: number;
  episodeLabel: string;
  sourcePath: string;
  useDefaultClothing: boolean | null;
  reason: string;
};

export const wardrobeFolders = ["资产/换装/", "assets/wardrobe/"];
const isHistoryPath = (path: string) => /(^|\/)(history|历史)(\/|$)/i.test(path);

export const wardrobePartOf = (path: string) =>
  numberedDocument(path, "wardrobe_part") ??
  numberedDocument(path, "character_wardrobe_part") ??
  episodeDocumentNumber(path);

export function isWardrobeDocument(path: string): boolean {
  if (path.startsWith(".mirevak/runs/wardrobe_payloads") || isHistoryPath(path)) return false;
  return wardrobeFolders.some((folder) => path.startsWith(folder)) || numberedDocument(path, "wardrobe_part") !== null;
}

function clothingOf(entry: JsonObject): string {
  const given = firstText(entry, ["clothing", "costume", "服装"]);
  if (given) return given;
  return [
    firstText(entry, ["full_body_front", "fullBodyFront", "正面"]),
    firstText(entry, ["full_body_back", "fullBodyBack", "背面"]),
    firstText(entry, ["full_body_side", "fullBodySide", "侧面"]),
  ]
    .filter(Boolean)
    .join("；");
}

export function parseWardrobeSummaries(document: unknown, sourcePath: string): WardrobeSummary[] {
  const entries = Array.isArray(document)
    ? document
    : isJsonObject(document) && Array.isArray(document.character_wardrobe)
      ? document.character_wardrobe
      : [];
  const part = wardrobePartOf(sourcePath);
  return entries.filter(isJsonObject).flatMap((entry, index) => {
    const characterName = firstText(entry, ["name", "role_name", "character", "角色名", "角色"]);
    if (!characterName) return [];
    const fromScene = firstText(entry, ["from_sc", "fromScene", "from_scene", "start_sc", "start_scene"]);
    return [
      {
        id: `${sourcePath}:${index}`,
        part,
        characterName,
        fromScene,
        toScene: firstText(entry, ["to_sc", "toScene", "to_scene", "end_sc", "end_scene"]) || fromScene,
        redesignReason: firstText(entry, [
          "redesign_reason",
          "redesignReason",
          "design_reason",
          "reason",
          "设计目的",
          "换装原因",
        ]),
        clothing: clothingOf(entry),
        prompt: promptOf(entry),
        reuseExisting: flagOf(firstPresent(entry, ["reuse_existing", "reuseExisting"])) ?? false,
        reuseSource: firstText(entry, ["reuse_source", "reuseSource", "source_wardrobe", "sourceWardrobe", "复用服装"]),
        sourcePath,
        imagePathHints: pathList(firstPresent(entry, WARDROBE_IMAGE_KEYS)),
        imageEntries: [],
      },
    ];
  });
}

const firstFlag = (objects: JsonObject[], keys: string[]) => {
  for (const object of objects) {
    for (const key of keys) {
      const flag = flagOf(object[key]);
      if (flag !== null) return flag;
    }
  }
  return null;
};

export function parseWardrobeSuggestion(document: unknown, sourcePath: string): WardrobeSuggestion | null {
  const part = storyboardPartOf(sourcePath);
  if (part === null || !isJsonObject(document)) return null;
  const meta = isJsonObject(document.__meta__) ? document.__meta__ : {};
  const flag =
    firstFlag([document], ["use_default_clothing", "useDefaultClothing"]) ??
    firstFlag([meta], ["use_default_clothing", "uniform_costume"]);
  const reasonKeys = [
    "user_change_clothing_reason",
    "userChangeClothingReason",
    "change_clothing_reason",
    "changeClothingReason",
  ];
  const reason = firstText(document, reasonKeys) || firstText(meta, reasonKeys.slice(0, 2));
  const hasKey = "use_default_clothing" in document || "useDefaultClothing" in document;
  if (flag === null && !reason && !hasKey) return null;
  return { part, episodeLabel: `EP${pad(part)}`, sourcePath, useDefaultClothing: flag, reason };
}

// The suggestions asking for a costume change whose episode has neither a
// wardrobe definition nor a wardrobe image yet.
export function pendingWardrobeEpisodes(input: {
  suggestions: WardrobeSuggestion[];
  wardrobes: WardrobeSummary[];
  filePaths: string[];
}): WardrobeSuggestion[] {
  const covered = new Set<number>();
  for (const wardrobe of input.wardrobes) if (wardrobe.part !== null) covered.add(wardrobe.part);
  for (const path of input.filePaths) {
    if (isHistoryPath(path)) continue;
    const inFolder = wardrobeFolders.some((folder) => path.startsWith(folder));
    const named = /(^|\/)(character_)?wardrobe_part\d+\.json$/i.test(path);
    if (!named && !(inFolder && (path.toLowerCase().endsWith(".json") || isImagePath(path)))) continue;
    const episode = /EP0*(\d{1,3})/i.exec(path);
    const part = named ? wardrobePartOf(path) : episode ? Number(episode[1]) : null;
    if (part) covered.add(part);
  }
  return input.suggestions.filter(
    (suggestion) => suggestion.useDefaultClothing === false && suggestion.part > 0 && !covered.has(suggestion.part),
  );
}
