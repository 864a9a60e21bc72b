// Character, scene and prop definitions as the drama scripts and the agent
// write them, read into one record shape.
import { DEFINITION_IMAGE_KEYS } from "../canvas/documentKeys";
import {
  firstPresent,
  firstText,
  flagOf,
  isJsonObject,
  isNarratorName,
  nameList,
  pathList,
  type JsonObject,
} from "./semanticValues";

export type AssetKind = "character" | "scene" | "prop";
export type ImageRole = keyof typeof DEFINITION_IMAGE_KEYS;

export type AssetImageEntry = {
  id: string;
  path: string;
  name: string;
  role: ImageRole;
  exists: boolean;
  thumbnailDataUrl?: string;
};
export type AssetVideoEntry = {
  id: string;
  path: string;
  name: string;
  thumbnailPath?: string;
  thumbnailDataUrl?: string;
};

export type AssetDefinition = {
  id: string;
  kind: AssetKind;
  name: string;
  lookupNames: string[];
  description: string;
  sceneRefs: string[];
  sourcePath: string;
  imagePathHints: Array<{ path: string; role: ImageRole }>;
  imageEntries: AssetImageEntry[];
  videoEntries: AssetVideoEntry[];
  voiceOnly: boolean;
};

// The definition documents' fixed locations; the path contract may name others.
export const definitionDocumentPaths: Record<AssetKind, string[]> = {
  character: ["资产/角色/角色定义.json", "assets/script/step1_out.json"],
  scene: ["资产/场景/场景定义.json", "assets/script/sets.json"],
  prop: ["资产/道具/道具定义.json", "assets/script/props.json"],
};

const listKeys: Record<AssetKind, string[]> = {
  character: ["characters", "roles", "items"],
  scene: ["sets", "scenes", "items"],
  prop: ["props", "prop_assets", "items"],
};

const nameKeys: Record<AssetKind, string[]> = {
  character: ["name", "role_name", "character_name", "角色名", "角色"],
  scene: ["name", "scene_name", "sceneName", "set_name", "场景名", "场景"],
  prop: ["name", "canonical_name", "prop_name", "propName", "道具名", "道具"],
};

const descriptionKeys: Record<AssetKind, string[]> = {
  character: ["appearance", "character_description", "role_description", "人物描述", "外貌"],
  scene: ["scene_description", "set_description", "env_desc", "visual_description", "visualDescription", "场景描述"],
  prop: [
    "visual_description",
    "visualDescription",
    "plot_function",
    "plotFunction",
    "prop_description",
    "usage",
    "道具描述",
  ],
};

const lookupKeys = [
  "id",
  "key",
  "slug",
  "asset_id",
  "assetId",
  "prop_id",
  "propId",
  "english_name",
  "englishName",
  "pinyin",
];

const sceneRefKeys = [
  "scene_number",
  "sceneNumber",
  "scene_id",
  "sceneId",
  "scene_numbers",
  "sceneNumbers",
  "scenes",
  "scene_ids",
  "sceneIds",
  "出现场次",
  "场次",
];
const appearanceSceneKeys = ["scene_number", "sceneNumber", "scene_id", "sceneId", "shot_or_group_id", "shotOrGroupId"];

// Which kind of definitions a document holds, by its path.
export function definitionKindOf(
  path: string,
  contractPaths: Partial<Record<AssetKind, string>> = {},
): AssetKind | null {
  const lower = path.toLowerCase();
  for (const kind of ["character", "scene", "prop"] as const) {
    const candidates = [contractPaths[kind], ...definitionDocumentPaths[kind]].filter(Boolean) as string[];
    if (candidates.some((candidate) => candidate.toLowerCase() === lower)) return kind;
  }
  return null;
}

function entriesOf(document: unknown, kind: AssetKind): JsonObject[] {
  const list = Array.isArray(document)
    ? document
    : isJsonObject(document)
      ? listKeys[kind].map((key) => document[key]).find(Array.isArray)
      : undefined;
  return (list ?? []).filter(isJsonObject);
}

function sceneRefsOf(entry: JsonObject): string[] {
  const refs = nameList(firstPresent(entry, sceneRefKeys));
  for (const key of ["first_appearance", "firstAppearance", "appearances"]) {
    const value = entry[key];
    const items = Array.isArray(value) ? value : [value];
    for (const item of items.filter(isJsonObject)) refs.push(...nameList(firstPresent(item, appearanceSceneKeys)));
  }
  return [...new Set(refs)];
}

function isVoiceOnly(entry: JsonObject, name: string): boolean {
  if (flagOf(entry.voiceOnly) === true || flagOf(entry.voice_only) === true) return true;
  const roleType = firstText(entry, ["roleType", "role_type", "assetType", "asset_type"]).toLowerCase();
  if (roleType === "narrator" || roleType === "voice-only") return true;
  const generates = ["generateMainImage", "generate_main_image", "generateTurnaround", "generate_turnaround"];
  return isNarratorName(name) && generates.some((key) => flagOf(entry[key]) === false);
}

export function parseAssetDefinitions(document: unknown, kind: AssetKind, sourcePath: string): AssetDefinition[] {
  return entriesOf(document, kind).flatMap((entry, index) => {
    const name = firstText(entry, nameKeys[kind]);
    if (!name) return [];
    const lookupNames = [
      ...new Set([
        name,
        ...lookupKeys.map((key) => firstText(entry, [key])).filter(Boolean),
        ...nameList(entry.aliases),
        ...nameList(entry.alias),
      ]),
    ];
    const imagePathHints = (Object.keys(DEFINITION_IMAGE_KEYS) as ImageRole[]).flatMap((role) =>
      DEFINITION_IMAGE_KEYS[role].flatMap((key) => pathList(entry[key]).map((path) => ({ path, role }))),
    );
    return [
      {
        id: `${sourcePath}:${index}`,
        kind,
        name,
        lookupNames,
        description:
          firstText(entry, ["description", "desc", "prompt", "描述"]) || firstText(entry, descriptionKeys[kind]),
        sceneRefs: sceneRefsOf(entry),
        sourcePath,
        imagePathHints,
        imageEntries: [],
        videoEntries: [],
        voiceOnly: kind === "character" && isVoiceOnly(entry, name),
      },
    ];
  });
}
