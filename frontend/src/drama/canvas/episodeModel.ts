// The model of one episode on the episode canvas: its video groups with their
// prompts, shots, references and videos, read from whichever files the
// workflow wrote.
import {
  groupNumberOf,
  isImagePath,
  mediaRefOf,
  videoThumbnailOf,
  type CanvasMediaRef,
  type EpisodeAsset,
  type WorkspaceEntry,
} from "../../canvas/media";
import { assetNameKey, compareNumeric, fileNameOf, normalizePath, stripExtension } from "../../canvas/names";
import { firstText, isPlainObject, parseJsonOrNull, type JsonRecord } from "../../canvas/tolerantJson";
import { GROUP_NAME_KEYS, GROUP_PROMPT_TEXT_KEYS } from "../../canvas/documentKeys";
import type { DramaAssetModel } from "../assetModel";
import {
  explicitReferences,
  inferredReferences,
  isCommentaryMode,
  sceneNumberOf,
  type InferContext,
} from "./episodeReferences";
import { pickupShotNameOf } from "../../canvas/pickupShots";
import {
  mergeSupplementTasks,
  type EpisodeSupplement,
  type SupplementStatus,
  type SupplementTaskLike,
} from "../../canvas/supplement/cards";

export interface EpisodeShot {
  id: string;
  label: string;
  ordinal: number;
  durationSeconds: number | null;
  payload: JsonRecord;
}

export type { EpisodeSupplement, SupplementStatus, SupplementTaskLike };

export interface EpisodeGroup {
  id: string;
  groupKey: string;
  groupLabel: string;
  groupNumber: number | null;
  durationSeconds: number | null;
  prompt: string;
  promptUpdatedAt: number | null;
  promptStatus?: "pending";
  references: EpisodeAsset[];
  shots: EpisodeShot[];
  supplements: EpisodeSupplement[];
  video: CanvasMediaRef | null;
}

export interface EpisodeModel {
  episodeCode: string;
  groups: EpisodeGroup[];
}

export interface EpisodeModelInput {
  assetModel: DramaAssetModel;
  entries: readonly WorkspaceEntry[];
  episodeNumber: number;
  groupPlanContent: string | null;
  videoPromptContent: string | null;
  videos: readonly WorkspaceEntry[];
  supplementVideos?: readonly WorkspaceEntry[];
  supplementTasks?: readonly SupplementTaskLike[];
  /** The episode's storyboard, which names the shots of a grouping plan and their durations. */
  storyboardContent?: string | null;
  /** The project's narrative mode; in a commentary project the narrator is a voice, not a character. */
  narrativeMode?: string;
  /** Details shown for assets without a picture and for the narrator, in the interface language. */
  texts?: { definitionPending: string; narratorPending: string };
}

const TIME_KEYS = ["updated_at", "updatedAt", "generated_at", "generatedAt", "created_at", "createdAt"];
const SHOT_CONTAINERS = ["storyboard", "storyboards", "shots", "scenes", "chapters", "shot_list", "shotList"];
const DESCEND = ["storyboard", "storyboards", "shots", "scenes", "chapters", "children"];

interface Entry {
  key: string;
  value: unknown;
}

/** The group entries of a document: by position in a list, by `groups`, else by member. */
export function groupEntriesOf(document: unknown, keyedByName: boolean): Entry[] {
  const fromList = (list: unknown[]) =>
    list.map((value, index) => ({
      key: (keyedByName && isPlainObject(value) && firstText(value, GROUP_NAME_KEYS)) || String(index + 1),
      value,
    }));
  if (Array.isArray(document)) return fromList(document);
  if (!isPlainObject(document)) return [];
  if (Array.isArray(document.groups)) return fromList(document.groups);
  return Object.entries(document).map(([key, value]) => ({ key, value }));
}

export function promptTextOf(value: unknown): string {
  if (typeof value === "string") return value.trim();
  return isPlainObject(value) ? firstText(value, GROUP_PROMPT_TEXT_KEYS) : "";
}

function timeOf(value: unknown): number | null {
  if (typeof value === "number" && Number.isFinite(value)) return value < 1e12 ? value * 1000 : value;
  if (typeof value !== "string" || !value.trim()) return null;
  if (/^\d+(\.\d+)?$/.test(value.trim())) return timeOf(Number(value));
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? null : parsed;
}

const looksLikeShot = (record: JsonRecord) =>
  sceneNumberOf(record) !== "" || ["characters", "set", "scene", "props"].some((key) => key in record);

function collectShots(value: unknown, into: JsonRecord[], depth: number) {
  if (depth > 8) return;
  if (Array.isArray(value)) for (const item of value) collectShots(item, into, depth + 1);
  else if (isPlainObject(value)) {
    if (looksLikeShot(value)) into.push(value);
    else for (const key of DESCEND) if (key in value) collectShots(value[key], into, depth + 1);
  }
}

/** A JSON list or object at the end of a prompt text. */
function trailingJson(text: string): unknown {
  for (let at = text.length - 1; at >= 0; at -= 1) {
    if (text[at] !== "[" && text[at] !== "{") continue;
    const parsed = parseJsonOrNull(text.slice(at));
    if (parsed !== null) return parsed;
  }
  return null;
}

function shotRecordsOfPrompt(value: unknown): JsonRecord[] {
  const records: JsonRecord[] = [];
  if (isPlainObject(value)) for (const key of SHOT_CONTAINERS) if (key in value) collectShots(value[key], records, 0);
  const text = promptTextOf(value);
  if (text) collectShots(trailingJson(text), records, 0);
  return records;
}

/** Every record of the storyboard that has a scene number, by that number in upper case. */
function storyboardRecords(document: unknown): Map<string, JsonRecord> {
  const found = new Map<string, JsonRecord>();
  const walk = (value: unknown, depth: number) => {
    if (depth > 8) return;
    if (Array.isArray(value)) for (const item of value) walk(item, depth + 1);
    else if (isPlainObject(value)) {
      const scene = sceneNumberOf(value);
      if (scene && !found.has(scene)) found.set(scene, value);
      for (const member of Object.values(value)) walk(member, depth + 1);
    }
  };
  walk(document, 0);
  return found;
}

function planShotRecords(value: unknown, storyboard: ReadonlyMap<string, JsonRecord>): JsonRecord[] {
  const list = isPlainObject(value)
    ? (["group", "scenes", "scene_ids", "sceneIds", "items"].map((key) => value[key]).find((v) => v !== undefined) ??
      value)
    : value;
  const items = Array.isArray(list) ? list : typeof list === "string" ? list.split(/[,，、\s]+/).filter(Boolean) : [];
  return items.flatMap((item): JsonRecord[] =>
    isPlainObject(item)
      ? [item]
      : typeof item === "string" || typeof item === "number"
        ? [storyboard.get(String(item).toUpperCase()) ?? { scene_number: String(item) }]
        : [],
  );
}

const durationOf = (record: JsonRecord) => {
  const value = ["duration", "duration_seconds", "durationSeconds"]
    .map((key) => record[key])
    .find((v) => typeof v === "number");
  return typeof value === "number" && value > 0 ? value : null;
};

function shotsOf(
  records: readonly JsonRecord[],
  fallbackId: string,
  storyboard: ReadonlyMap<string, JsonRecord>,
): EpisodeShot[] {
  const seen = new Set<string>();
  return records.flatMap((payload, index) => {
    const ordinal = index + 1;
    const scene = sceneNumberOf(payload);
    const id = scene || `${fallbackId}-SHOT${ordinal}`;
    if (seen.has(id)) return [];
    seen.add(id);
    const listed = scene ? storyboard.get(scene) : undefined;
    const durationSeconds = durationOf(payload) ?? (listed ? durationOf(listed) : null);
    return [{ id, label: scene || `#${ordinal}`, ordinal, durationSeconds, payload }];
  });
}

export const episodeAssetKey = (asset: EpisodeAsset) => {
  const path = asset.media?.path ?? asset.path;
  if (path) return `${asset.kind}:${path.toLowerCase()}`;
  return [asset.kind, asset.name, asset.detail].map((part) => part.replace(/\s+/g, " ").toLowerCase()).join(":");
};

const groupLabelOf = (number: number | null, key: string) =>
  number !== null ? `GROUP${String(number).padStart(2, "0")}` : key.trim() || "GROUP";

export function buildEpisodeModel(input: EpisodeModelInput): EpisodeModel {
  const code = `EP${String(input.episodeNumber).padStart(2, "0")}`;
  const files = input.entries.filter((entry) => !entry.isDir);
  const byPath = new Map(files.map((entry) => [normalizePath(entry.path).toLowerCase(), entry]));
  const images = files.filter((entry) => isImagePath(entry.path));
  const groups = new Map<string, EpisodeGroup>();
  const idOf = (number: number | null, key: string) => `${code}:${number !== null ? groupLabelOf(number, key) : key}`;
  const storyboard = storyboardRecords(parseJsonOrNull(input.storyboardContent ?? ""));
  const context: InferContext = {
    model: input.assetModel,
    episode: input.episodeNumber,
    commentary: isCommentaryMode(input.narrativeMode),
    texts: input.texts ?? { definitionPending: "", narratorPending: "" },
  };

  const makeGroup = (
    key: string,
    number: number | null,
    shotRecords: JsonRecord[],
    explicit: EpisodeAsset[],
  ): EpisodeGroup => {
    const shots = shotsOf(shotRecords, groupLabelOf(number, key), storyboard);
    const seen = new Set(explicit.map((a) => `${a.kind}:${assetNameKey(a.name)}`));
    const inferred = inferredReferences(shotRecords, context).filter(
      (a) => !seen.has(`${a.kind}:${assetNameKey(a.name)}`),
    );
    const durations = shots.map((shot) => shot.durationSeconds);
    return {
      id: idOf(number, key),
      groupKey: key,
      groupLabel: groupLabelOf(number, key),
      groupNumber: number,
      durationSeconds:
        durations.length > 0 && durations.every((d) => d !== null) ? durations.reduce((a, b) => a! + b!, 0) : null,
      prompt: "",
      promptUpdatedAt: null,
      references: [...explicit, ...inferred],
      shots,
      supplements: [],
      video: null,
    };
  };

  const prompts = groupEntriesOf(parseJsonOrNull(input.videoPromptContent ?? ""), true);
  for (const { key: entryKey, value } of prompts) {
    const key = (isPlainObject(value) && firstText(value, GROUP_NAME_KEYS)) || entryKey;
    const number = groupNumberOf(key);
    const group = makeGroup(key, number, shotRecordsOfPrompt(value), explicitReferences(value, byPath, images));
    group.prompt = promptTextOf(value);
    group.promptUpdatedAt = isPlainObject(value)
      ? (TIME_KEYS.map((k) => timeOf(value[k])).find((t) => t !== null) ?? null)
      : null;
    groups.set(group.id, group);
  }

  groupEntriesOf(parseJsonOrNull(input.groupPlanContent ?? ""), false).forEach(({ key, value }, index) => {
    const shots = planShotRecords(value, storyboard);
    if (shots.length === 0) return;
    const number = groupNumberOf(key) ?? index + 1;
    if (groups.has(idOf(number, key))) return;
    groups.set(idOf(number, key), { ...makeGroup(key, number, shots, []), promptStatus: "pending" });
  });

  for (const video of input.videos) {
    const number = groupNumberOf(stripExtension(fileNameOf(video.path))) ?? groupNumberOf(video.path);
    const key = fileNameOf(video.path);
    const id = idOf(number, key);
    const media = mediaRefOf(video, "video", "视频", videoThumbnailOf(video.path, images));
    const group = groups.get(id) ?? makeGroup(key, number, [], []);
    if (!group.video) group.video = media;
    groups.set(id, group);
  }

  addSupplements(groups, code, input.supplementVideos ?? [], input.supplementTasks ?? [], images);

  const sorted = [...groups.values()].sort((a, b) => {
    if (a.groupNumber !== null && b.groupNumber !== null && a.groupNumber !== b.groupNumber)
      return a.groupNumber - b.groupNumber;
    if ((a.groupNumber === null) !== (b.groupNumber === null)) return a.groupNumber === null ? 1 : -1;
    return compareNumeric(a.groupLabel, b.groupLabel);
  });
  return { episodeCode: code, groups: sorted };
}

/** The name a task gives its group: GROUP and two digits, else the label made safe for a file name. */
const taskGroupName = (group: EpisodeGroup) =>
  group.groupNumber !== null
    ? groupLabelOf(group.groupNumber, "")
    : group.groupLabel.replace(/[^A-Za-z0-9_-]/g, "_") || "GROUP";

function addSupplements(
  groups: Map<string, EpisodeGroup>,
  code: string,
  videos: readonly WorkspaceEntry[],
  tasks: readonly SupplementTaskLike[],
  images: readonly WorkspaceEntry[],
) {
  const byNumber = new Map([...groups.values()].flatMap((g) => (g.groupNumber !== null ? [[g.groupNumber, g]] : [])));
  for (const video of videos) {
    const name = pickupShotNameOf(video.path);
    const group = name && byNumber.get(name.groupNumber);
    if (!name || !group) continue;
    group.supplements.push({
      id: `${group.id}:supplement:${name.sequence}:${video.path}`,
      path: video.path,
      sequence: name.sequence,
      status: "success",
      media: mediaRefOf(video, "video", "补镜头", videoThumbnailOf(video.path, images)),
    });
  }
  for (const group of groups.values()) {
    const own = tasks.filter(
      (task) => task.episode.trim().toLowerCase() === code.toLowerCase() && task.group === taskGroupName(group),
    );
    group.supplements = mergeSupplementTasks(group.supplements, group.id, own);
  }
}
