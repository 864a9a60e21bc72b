// Video grouping plans and their prompt files. Several prompt files may exist
// for one episode (the workflow's own and a run's copy); one is kept.
import { WARDROBE_PROMPT_KEYS } from "../canvas/documentKeys";
import { groupNumberOf } from "./groupKeys";
import {
  fileNameOf,
  firstPresent,
  firstText,
  isJsonObject,
  nameList,
  numberedDocument,
  pad,
  type JsonObject,
} from "./semanticValues";

export type VideoPrompt = { id: string; groupKey: string; groupId: string; text: string };
export type VideoPromptFile = {
  id: string;
  part: number | null;
  displayName: string;
  sourcePath: string;
  promptCount: number;
  prompts: VideoPrompt[];
};
export type VideoGroup = {
  groupId: string;
  part: number | null;
  sceneIds: string[];
  prompt: string;
  videoOutputPaths: string[];
  sourcePath: string;
};

// The prompt reader shared by video groups and wardrobes.
const promptKeys = [
  ...WARDROBE_PROMPT_KEYS,
  "promptText",
  "prompt_text",
  "systemPrompt",
  "system_prompt",
  "prompt",
  "提示词",
  "换装提示词",
  "换装图提示词",
  "text",
  "video_prompt",
  "image_prompt",
  "imagePrompt",
  "image_generation_prompt",
  "imageGenerationPrompt",
];

export function promptOf(value: unknown): string {
  if (typeof value === "string") return value.trim();
  return isJsonObject(value) ? firstText(value, promptKeys) : "";
}

const episodeNamed = (path: string, suffix: string) => {
  const match = new RegExp(`^EP0*(\\d+)\\s*${suffix}\\.json$`, "i").exec(fileNameOf(path));
  return match && Number(match[1]) > 0 ? Number(match[1]) : null;
};

export const videoPromptPart = (path: string) =>
  episodeNamed(path, "视频提示词") ?? numberedDocument(path, "video_group_prompt_part");
export const videoGroupPart = (path: string) =>
  episodeNamed(path, "视频分组方案") ?? numberedDocument(path, "video_group_part");
export const isVideoPromptDocument = (path: string) => videoPromptPart(path) !== null;
export const isVideoGroupDocument = (path: string) => !isVideoPromptDocument(path) && videoGroupPart(path) !== null;

type KeyedEntry = { key: string; value: unknown };

function keyedEntries(document: unknown): KeyedEntry[] {
  if (Array.isArray(document)) return document.map((value, index) => ({ key: String(index + 1), value }));
  if (!isJsonObject(document)) return [];
  if (Array.isArray(document.groups)) {
    return document.groups.map((value, index) => ({
      key: (isJsonObject(value) && firstText(value, ["groupId", "groupName", "name"])) || String(index + 1),
      value,
    }));
  }
  return Object.entries(document).map(([key, value]) => ({ key, value }));
}

const groupIdOf = (value: unknown) => (isJsonObject(value) ? firstText(value, ["groupId"]) : "");

export function parseVideoPromptFile(document: unknown, sourcePath: string): VideoPromptFile | null {
  const prompts = keyedEntries(document).flatMap(({ key, value }, index) => {
    const text = promptOf(value);
    if (!text) return [];
    const groupKey = groupIdOf(value) || key || String(index + 1);
    return [{ id: `${sourcePath}:${groupKey}`, groupKey, groupId: groupIdOf(value), text }];
  });
  if (prompts.length === 0) return null;
  return {
    id: sourcePath,
    part: videoPromptPart(sourcePath),
    displayName: fileNameOf(sourcePath),
    sourcePath,
    promptCount: prompts.length,
    prompts,
  };
}

function promptFileRank(path: string, promptFolder: string | undefined): number {
  if (episodeNamed(path, "视频提示词") !== null) return 5;
  if (promptFolder && path.startsWith(`${promptFolder.replace(/\/$/, "")}/`)) return 3;
  if (path.startsWith(".mirevak/runs/")) return 1;
  return 2;
}

// One prompt file per episode: the higher rank wins, the first of equals.
export function keepPromptFiles(files: VideoPromptFile[], promptFolder?: string): VideoPromptFile[] {
  const kept: VideoPromptFile[] = [];
  for (const file of files) {
    const at = file.part === null ? -1 : kept.findIndex((other) => other.part === file.part);
    if (at < 0) kept.push(file);
    else if (promptFileRank(file.sourcePath, promptFolder) > promptFileRank(kept[at].sourcePath, promptFolder)) {
      kept[at] = file;
    }
  }
  return kept;
}

const sceneKeys = ["group", "scenes", "sceneIds", "scene_ids", "shots", "shotIds"];

export function parseVideoGroups(document: unknown, sourcePath: string, promptFiles: VideoPromptFile[]): VideoGroup[] {
  const part = videoGroupPart(sourcePath);
  const promptFile = promptFiles.find((file) => file.part === part);
  return keyedEntries(document).flatMap(({ key, value }) => {
    const sceneIds = Array.isArray(value)
      ? nameList(value)
      : isJsonObject(value)
        ? nameList(firstPresent(value as JsonObject, sceneKeys))
        : [];
    if (sceneIds.length === 0) return [];
    const number = groupNumberOf(key);
    const filePrompt = promptFile?.prompts.find((prompt) => prompt.groupKey === key)?.text;
    return [
      {
        groupId: `EP${pad(part ?? 0)}_${number ? `G${pad(number)}` : key}`,
        part,
        sceneIds,
        prompt: filePrompt ?? promptOf(value),
        videoOutputPaths: [],
        sourcePath,
      },
    ];
  });
}
