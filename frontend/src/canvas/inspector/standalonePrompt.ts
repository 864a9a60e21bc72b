// Redraw character pictures may keep their prompt in a text file of its own
// beside the character definitions, one per character and picture.
import { normalizePath } from "../names";

/** What names a character picture: enough of an inspector selection. */
interface CharacterPicture {
  assetName: string;
  promptKind: string;
  workflow?: "drama" | "redraw";
  sourcePath?: string;
  media: { path: string } | null;
}

/** The definition files of each kind that a prompt is looked up in, redraw layouts first. */
export const PROMPT_DEFINITION_FILES: Record<"character" | "scene" | "prop", string[]> = {
  character: [
    "目标资产/角色/角色定义.json",
    "target-assets/characters/character-definitions.json",
    "转绘后内容/目标资产/资产/角色/角色定义.json",
    "资产/角色/角色定义.json",
    "assets/characters/character-definitions.json",
  ],
  scene: [
    "目标资产/场景/场景定义.json",
    "target-assets/scenes/scene-definitions.json",
    "转绘后内容/目标资产/资产/场景/场景定义.json",
    "资产/场景/场景定义.json",
    "assets/scenes/scene-definitions.json",
  ],
  prop: [
    "目标资产/道具/道具定义.json",
    "target-assets/props/prop-definitions.json",
    "转绘后内容/目标资产/资产/道具/道具定义.json",
    "资产/道具/道具定义.json",
    "assets/props/prop-definitions.json",
  ],
};

const SUFFIX: Record<string, string | undefined> = {
  "character-main": "主图生图提示词",
  "character-turnaround": "三视图生图提示词",
};
const FALLBACK_FOLDER = "目标资产/角色";
const PICTURE_FOLDERS = new Set(["图片", "多视图", "三视图"]);

/** Whether the selection's prompt may live in a stand-alone file. */
export const usesStandalonePrompt = (selection: CharacterPicture) =>
  selection.workflow === "redraw" && SUFFIX[selection.promptKind] !== undefined;

function characterFolder(definitionPath: string, mediaPath: string): string {
  const definition = normalizePath(definitionPath);
  if (/\/角色定义\.json$/.test(definition)) return definition.slice(0, definition.lastIndexOf("/"));
  const folders = normalizePath(mediaPath).split("/").slice(0, -1);
  if (PICTURE_FOLDERS.has(folders.at(-1) ?? "") && folders.at(-2) === "角色") folders.pop();
  return folders.at(-1) === "角色" ? folders.join("/") : FALLBACK_FOLDER;
}

/** The stand-alone prompt file of a redraw character picture, or "" for other selections. */
export function standalonePromptPath(selection: CharacterPicture): string {
  const suffix = SUFFIX[selection.promptKind];
  if (!usesStandalonePrompt(selection) || !suffix) return "";
  // The name becomes part of a file name: characters no file system takes are replaced.
  const name = selection.assetName.trim().replace(/[\\/:*?"<>|]/g, "_") || "角色";
  const folder = characterFolder(selection.sourcePath ?? "", selection.media?.path ?? "");
  return `${folder}/${name}_${suffix}.txt`;
}
