// The member names the canvases look for in the documents the workflow skills
// write. Skill versions name the same thing in several ways, so a reader tries
// a list of names in order; each list is written here once, so that the drama
// and redraw canvases, the inspector and the redraw board read a document alike.
import type { EpisodeAssetKind } from "./media";

/** The project document, where a project keeps its settings. */
export const PROJECT_DOCUMENT = ".mirevak/project.json";
/** The configuration at a project's root: a redraw project's own, and where older drama projects kept theirs. */
export const ROOT_CONFIG_FILE = "project_config.json";

/** The project configuration the canvases and the inspector read: the first of these files that reads. */
export const CANVAS_CONFIG_FILES = [PROJECT_DOCUMENT, ".mirevak/project_config.json", ROOT_CONFIG_FILE];

/**
 * The drama workspace's configuration, found in the folder's index: the first
 * of these paths; else a file of the first of these names that is anywhere.
 * The names are also read in turn after the file found, as older projects
 * kept their settings under them.
 */
export const DRAMA_CONFIG_PATHS = [PROJECT_DOCUMENT, ".mirevak/project_config.json", ".mirevak/project-config.json"];
export const DRAMA_CONFIG_NAMES = [ROOT_CONFIG_FILE, "project-config.json", "production-plan.json", "manifest.json"];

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

/** The list of references of a group entry: the first of these that is a list. */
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

/**
 * The reference lists of a redraw generation unit: every one of them is read,
 * and a unit also binds pictures, which a group entry does not.
 */
export const UNIT_REFERENCE_LIST_KEYS = [
  "referenceImages",
  "reference_images",
  "referenceAssetInfos",
  "reference_asset_infos",
  "references",
  "assets",
  "imageBindings",
  "image_bindings",
];

// A duration in seconds, under the names the documents give it. Where two of
// them are filled, the storyboards' plain name decides for a shot there, and a
// plan's explicit seconds decide for its units and their shots.
/** The duration of a storyboard shot. */
export const SHOT_DURATION_KEYS = ["duration", "durationSeconds", "duration_seconds", "时长"];
/** The duration of a plan unit or of a shot in it. */
export const PLAN_DURATION_KEYS = ["durationSeconds", "duration_seconds", "duration", "时长"];

// Pictures. Three readers look for them in different records, and each reads
// its own members: an asset record names its one picture, a definition record
// names pictures by their role, and a wardrobe entry names the picture made
// for it (an output path among them).
/** The members of an asset record that may name its picture, in the order they are tried. */
export const IMAGE_PATH_KEYS = [
  "image_path",
  "imagePath",
  "asset_path",
  "assetPath",
  "reference_image_path",
  "referenceImagePath",
  "main_image_path",
  "mainImagePath",
];

/** The pictures of an asset definition by their role; every member given is read, in this order. */
export const DEFINITION_IMAGE_KEYS = {
  main: [
    "image",
    "imagePath",
    "image_path",
    "mainImage",
    "main_image",
    "mainImagePath",
    "main_image_path",
    "assetPath",
    "asset_path",
    "localPath",
    "local_path",
    "filePath",
    "file_path",
    "referenceImage",
    "reference_image",
  ],
  turnaround: [
    "turnaround",
    "turnarounds",
    "turnaroundPath",
    "turnaround_path",
    "turnaroundPaths",
    "turnaround_paths",
    "multiView",
    "multi_view",
    "multiViewPath",
    "multi_view_path",
    "multiViewPaths",
    "multi_view_paths",
    "threeView",
    "three_view",
    "threeViewPath",
    "three_view_path",
    "threeViewPaths",
    "three_view_paths",
    "三视图",
    "多视图",
  ],
  reference: [
    "images",
    "imagePaths",
    "image_paths",
    "referenceImages",
    "reference_images",
    "referenceImagePaths",
    "reference_image_paths",
    "参考图",
  ],
};

/** The picture of a wardrobe entry: the first of these members that is there. */
export const WARDROBE_IMAGE_KEYS = [
  "image",
  "imagePath",
  "image_path",
  "localPath",
  "local_path",
  "filePath",
  "file_path",
  "assetPath",
  "asset_path",
  "referenceImagePath",
  "reference_image_path",
  "outputPath",
  "output_path",
];

/** The word for an asset kind in reference records (their subtype) and where a reference has no subtype. */
export const ASSET_KIND_WORDS: Record<EpisodeAssetKind, string> = {
  character: "角色",
  scene: "场景",
  prop: "道具",
  wardrobe: "换装",
  audio: "音频",
  asset: "资产",
};
