// Storyboard scenes of one episode document.
import {
  episodeDocumentNumber,
  firstPresent,
  firstText,
  isJsonObject,
  nameList,
  numberedDocument,
  numberOf,
  pad,
  type JsonObject,
} from "./semanticValues";

export type StoryboardScene = {
  sceneId: string;
  part: number;
  title: string;
  duration: number;
  characters: string[];
  scenes: string[];
  props: string[];
  sourcePath: string;
};

// The episode a storyboard document belongs to, or null when it is none.
export function storyboardPartOf(path: string): number | null {
  return numberedDocument(path, "voice_scenes_out_part") ?? episodeDocumentNumber(path);
}

function scenesOf(document: JsonObject): JsonObject[] {
  if (Array.isArray(document.scenes)) return document.scenes.filter(isJsonObject);
  const chapters = Array.isArray(document.chapters) ? document.chapters.filter(isJsonObject) : [];
  return chapters.flatMap((chapter) => (Array.isArray(chapter.scenes) ? chapter.scenes.filter(isJsonObject) : []));
}

function sceneIdOf(scene: JsonObject, part: number, position: number): string {
  const given = firstText(scene, ["scene_number", "scene_id", "sceneId", "id"]);
  if (/^EP\d+_SC\d+$/i.test(given)) return given.toUpperCase();
  const numbered = firstPresent(scene, ["scene_number", "scene_id", "sceneId"]);
  const number = numberOf(numbered) || position;
  return `EP${pad(part)}_SC${pad(number)}`;
}

export function parseStoryboardScenes(document: unknown, sourcePath: string): StoryboardScene[] {
  const part = storyboardPartOf(sourcePath);
  if (part === null || !isJsonObject(document)) return [];
  return scenesOf(document).map((scene, index) => ({
    sceneId: sceneIdOf(scene, part, index + 1),
    part,
    title: firstText(scene, ["scene_title", "title", "name"]),
    duration: numberOf(firstPresent(scene, ["duration", "duration_seconds", "durationSeconds", "seconds"])),
    characters: nameList(firstPresent(scene, ["characters", "roles", "role_names", "角色"])),
    scenes: nameList(firstPresent(scene, ["sets", "scenes", "scene", "location", "locations", "场景"])),
    props: nameList(firstPresent(scene, ["props", "prop_names", "道具"])),
    sourcePath,
  }));
}
