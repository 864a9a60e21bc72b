// The member names the canvases look for in the documents the workflow skills
// write. Skill versions name the same thing in several ways, so a reader tries
// a list of names in order; each list is written here once, so that the drama
// and redraw canvases, the inspector and the redraw board read a document alike.
import type { EpisodeAssetKind } from "./media";

/** The project configuration: the first of these files that can be read. */
export const PROJECT_CONFIG_FILES = [".mirevak/project.json", ".mirevak/project_config.json", "project_config.json"];

/** The names a record goes by, its primary name first. */
export const RECORD_NAME_KEYS = [
  "name",
  "名称",
  "名字",
  "title",
  "id",
  "assetId",
  "asset_id",
  "targetName",
  "target_name",
  "sourceName",
  "source_name",
  "sourceNameOrLabel",
  "source_name_or_label",
  "canonical_name",
  "canonicalName",
  "character_name",
  "characterName",
  "role_name",
  "roleName",
  "角色名",
  "scene_name",
  "sceneName",
  "set_name",
  "setName",
  "location_name",
  "locationName",
  "prop_name",
  "propName",
  "item_name",
  "itemName",
];
/** A record's other names, read after the names above. */
export const ALIAS_KEYS = ["aliases", "alias", "alt_names", "altNames"];

/** A wardrobe's prompt, read before the general prompt names. */
export const WARDROBE_PROMPT_KEYS = [
  "wardrobe_prompt",
  "wardrobePrompt",
  "wardrobe_image_prompt",
  "wardrobeImagePrompt",
  "costume_prompt",
  "costumePrompt",
  "outfit_prompt",
  "outfitPrompt",
];

/** The name of a group entry in a video-prompt file or a grouping plan. */
export const GROUP_NAME_KEYS = ["groupId", "group_id", "groupName", "group_name", "name"];

// The prompt a skill composed for a whole group, under the names skill versions gave it.
const COMPOSED_PROMPT_KEYS = [
  "finalPromptText",
  "final_prompt_text",
  "finalPrompt",
  "final_prompt",
  "generationPrompt",
  "generation_prompt",
  "videoGenerationPrompt",
  "video_generation_prompt",
];

/**
 * The prompt of a group entry as the episode canvas shows it: the first that
 * is filled, a prepared prompt text (`promptText`, a system or composed
 * prompt) before the plain `prompt`.
 */
export const GROUP_PROMPT_TEXT_KEYS = [
  "promptText",
  "prompt_text",
  "systemPrompt",
  "system_prompt",
  ...COMPOSED_PROMPT_KEYS,
  "prompt",
  "description",
  "describe",
  "group_prompt",
  "groupPrompt",
  "text",
  "video_prompt",
  "videoPrompt",
  "提示词",
  "视频提示词",
  "描述",
  "画面描述",
  "视频描述",
];

/**
 * The member of a group entry that an edit rewrites (the reference line of the
 * connected assets) and the inspector edits: the first that is filled, `prompt`
 * first; an entry with none of them gets `prompt`.
 */
export const GROUP_PROMPT_FIELDS = [
  "prompt",
  "description",
  "describe",
  ...COMPOSED_PROMPT_KEYS,
  "group_prompt",
  "groupPrompt",
  "video_prompt",
  "videoPrompt",
  "text",
  "promptText",
  "提示词",
  "视频提示词",
  "描述",
  "画面描述",
  "视频描述",
];

/** The list of references of a group entry. */
export const REFERENCE_LIST_KEYS = [
  "reference_asset_infos",
  "referenceAssetInfos",
  "reference_assets",
  "referenceAssets",
  "asset_infos",
  "assetInfos",
  "asset_references",
  "assetReferences",
  "references",
  "assets",
];
/** The file of a reference record. */
export const REFERENCE_PATH_KEYS = [
  "path",
  "assetPath",
  "asset_path",
  "filePath",
  "file_path",
  "localPath",
  "local_path",
  "src",
];
/** The name of a reference record. */
export const REFERENCE_NAME_KEYS = ["name", "assetName", "asset_name"];

/** The word for an asset kind in reference records (their subtype) and where a reference has no subtype. */
export const ASSET_KIND_WORDS: Record<EpisodeAssetKind, string> = {
  character: "角色",
  scene: "场景",
  prop: "道具",
  wardrobe: "换装",
  audio: "音频",
  asset: "资产",
};
