// Which project files hold drama asset definitions, in every folder layout
// the workflow skills have used.
import { fileNameOf, normalizePath } from "../canvas/names";
import type { DefinitionKind } from "../canvas/tolerantJson";

/** The folders of the drama path contract that the asset model reads. */
export interface DramaAssetPaths {
  characters: string;
  characterTurnarounds: string;
  characterReferenceVideos: string;
  characterVoices: string;
  narratorVoices: string;
  narratorVoiceMapping: string;
  scenes: string;
  props: string;
  wardrobe: string;
}

const DEFINITION_FILES: Record<Exclude<DefinitionKind, "wardrobe">, string[]> = {
  character: [
    "资产/角色/角色定义.json",
    "assets/characters/character-definitions.json",
    "assets/script/step1_out.json",
    "assets/characters/character_definitions.json",
  ],
  scene: [
    "资产/场景/场景定义.json",
    "assets/scenes/scene-definitions.json",
    "assets/script/sets.json",
    "assets/scenes/scene_definitions.json",
  ],
  prop: [
    "资产/道具/道具定义.json",
    "assets/props/prop-definitions.json",
    "assets/script/props.json",
    "assets/props/prop_definitions.json",
  ],
};

const lowerPath = (path: string) => normalizePath(path).toLowerCase();

export const WARDROBE_ROOTS = ["资产/换装/", "assets/wardrobe/"];

export function isWardrobeHistoryPath(path: string): boolean {
  return /(^|\/)(换装|wardrobe)\/history(\/|$)/i.test(normalizePath(path));
}

function isEpisodeWardrobeFile(path: string): boolean {
  const name = fileNameOf(path);
  return (
    /^EP\d+.*换装\.json$/i.test(name) ||
    /^EP\d+-wardrobe\.json$/i.test(name) ||
    /^(?:EP\d+[_-]?)?(?:character_)?wardrobe_part\d+\.json$/i.test(name) ||
    (/(^|\/)EP\d+[^/]*\//i.test(normalizePath(path)) && /wardrobe_part\d+\.json$/i.test(name))
  );
}

/** The definition kind of a file, or null when it defines no assets. */
export function definitionKindOf(path: string): DefinitionKind | null {
  const lower = lowerPath(path);
  for (const [kind, files] of Object.entries(DEFINITION_FILES)) {
    if (files.some((file) => file.toLowerCase() === lower)) return kind as DefinitionKind;
  }
  if (!lower.endsWith(".json") || isWardrobeHistoryPath(lower)) return null;
  if (WARDROBE_ROOTS.some((root) => lower.startsWith(root)) || isEpisodeWardrobeFile(path)) return "wardrobe";
  return null;
}

export const NARRATOR_FOLDERS = ["资产/旁白/音色", "assets/narrator/voices"];

export function isNarratorMappingFile(path: string, paths: DramaAssetPaths): boolean {
  const lower = lowerPath(path);
  return [paths.narratorVoiceMapping, ...NARRATOR_FOLDERS.map((folder) => `${folder}/narrator_voice_mapping.json`)]
    .filter(Boolean)
    .some((file) => lowerPath(file) === lower);
}

/** A file whose name marks it as a definition rather than media. */
export function isDefinitionName(path: string): boolean {
  const name = fileNameOf(path).toLowerCase();
  return name.endsWith("定义.json") || name.includes("definition");
}

/** Whether `path` lies somewhere below `folder` (both project-relative). */
export function isUnder(path: string, folder: string): boolean {
  const root = lowerPath(folder).replace(/\/+$/, "");
  return root !== "" && lowerPath(path).startsWith(`${root}/`);
}

/** Whether `path` lies directly in `folder`. */
export function isDirectlyIn(path: string, folder: string): boolean {
  return (
    isUnder(path, folder) &&
    !lowerPath(path)
      .slice(lowerPath(folder).replace(/\/+$/, "").length + 1)
      .includes("/")
  );
}
