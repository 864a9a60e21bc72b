// The groups of the redraw episode canvas: which plan files describe the
// episode, the GROUP segments their units define, and each group's
// storyboard, storyboard task and pickup shots.
import type { WorkspaceEntry } from "../../../bridge/records";
import type { EpisodeGroup, EpisodeShot } from "../../../canvas/episodeGroup";
import { PLAN_DURATION_KEYS } from "../../../canvas/documentKeys";
import { groupVisibilityKey as canvasGroupVisibilityKey, storedGroupVisibility } from "../../../canvas/frame/viewStore";
import { mediaRefOf, type EpisodeAsset } from "../../../canvas/media";
import { compareNumeric, fileNameOf, normalizePath } from "../../../canvas/names";
import { isPlainObject, parseJsonOrNull, trimmedText, type JsonRecord } from "../../../canvas/tolerantJson";
import {
  episodeNumberOfPath,
  isGroupingPlanPath,
  isGroupVideoHistoryPath,
  isPickupShotPath,
  isVideoPromptsPath,
} from "../../model/classifiers";
import { groupingPlanPath, renderPathRule, videoPromptsPath, type RedrawPathContract } from "../../model/pathContract";
import { PLAN_UNIT_KEYS, planUnitList } from "../../model/planUnits";
import { redrawGroupName } from "./canvasActions";
import type { RedrawEpisodeModel, RedrawSegmentModel } from "./segments";

const filesOf = (entries: readonly WorkspaceEntry[], episode: number) =>
  entries
    .filter((entry) => !entry.isDir && episodeNumberOfPath(entry.path) === episode)
    .map((entry) => normalizePath(entry.path));

const rankThenPath = (rank: (path: string) => number) => (a: string, b: string) =>
  rank(a) - rank(b) || compareNumeric(a, b);

export function redrawPromptFileOf(
  entries: readonly WorkspaceEntry[],
  episode: number,
  contract: RedrawPathContract,
): string | null {
  const exact = videoPromptsPath(contract, episode).toLowerCase();
  const rank = (path: string) => {
    const lower = path.toLowerCase();
    if (lower === exact) return 0;
    if (isVideoPromptsPath(path, contract)) return 1;
    if (lower.endsWith("prompt_drafts.json")) return 2;
    if (/(^|\/)提示词\//.test(path)) return 3;
    if (/prompt/i.test(path)) return 4;
    if (isGroupingPlanPath(path, contract)) return 5;
    if (lower.endsWith("generation_units.json")) return 6;
    if (/(^|\/)分段\//.test(path)) return 7;
    return 8;
  };
  const candidates = filesOf(entries, episode).filter(
    (path) =>
      /\.json$/i.test(path) &&
      (isVideoPromptsPath(path, contract) ||
        isGroupingPlanPath(path, contract) ||
        /prompt_drafts\.json$|generation_units\.json$/i.test(path) ||
        /(^|\/)(分段|提示词)\//.test(path)),
  );
  return candidates.sort(rankThenPath(rank))[0] ?? null;
}

export function redrawGroupPlanFileOf(
  entries: readonly WorkspaceEntry[],
  episode: number,
  contract: RedrawPathContract,
): string | null {
  const exact = groupingPlanPath(contract, episode).toLowerCase();
  const all = filesOf(entries, episode);
  const plans = all.filter((path) => isGroupingPlanPath(path, contract));
  if (all.some((path) => isGroupVideoHistoryPath(path, contract))) {
    plans.push(
      ...all.filter((path) => /^\.mirevak\/artifact-history\/.*\/downstream\//i.test(path) && /\.json$/i.test(path)),
    );
  }
  const rank = (path: string) =>
    path.toLowerCase() === exact ? 0 : path.toLowerCase().startsWith(".mirevak/artifact-history/") ? 2 : 1;
  return [...new Set(plans)].sort((a, b) => rank(a) - rank(b) || compareNumeric(b, a))[0] ?? null;
}

export function redrawFinalPromptFilesOf(entries: readonly WorkspaceEntry[], episode: number): string[] {
  return filesOf(entries, episode)
    .filter((path) => /\.prompt\.txt$/i.test(path) && /(^|\/)(final|正式)\//i.test(path))
    .sort(compareNumeric);
}

const UNIT_KEYS = PLAN_UNIT_KEYS;
const SHOT_KEYS = ["group", "shots", "shotIds", "shot_ids", "sceneIds", "scene_ids", "sceneNumbers", "scene_numbers"];
const PROMPT_KEYS = ["prompt", "final_prompt", "finalPrompt", "video_prompt", "videoPrompt", "text"];

function unitsOf(document: unknown): JsonRecord[] {
  const list = planUnitList(document);
  if (list) return list.filter(isPlainObject);
  if (!isPlainObject(document)) return [];
  if (UNIT_KEYS.some((key) => key in document) && PROMPT_KEYS.some((key) => key in document)) return [document];
  return Object.values(document).filter(isPlainObject);
}

const firstOf = (record: JsonRecord, keys: readonly string[]) =>
  keys.map((key) => record[key]).find((value) => value !== undefined && value !== null && value !== "");

function shotsOf(unit: JsonRecord): unknown[] | null {
  const value = firstOf(unit, SHOT_KEYS);
  if (Array.isArray(value)) return value;
  return null;
}

const shotLabel = (shot: unknown) =>
  isPlainObject(shot)
    ? trimmedText(shot.id ?? shot.shot_id ?? shot.shotId ?? shot.scene_id ?? shot.sceneId ?? shot.scene_number ?? "")
    : trimmedText(shot);

const numberOf = (value: unknown): number | null => {
  const n = Number.parseFloat(String(value ?? ""));
  return Number.isFinite(n) && n > 0 ? n : null;
};

export interface MergeEpisodePlansInput {
  model: RedrawEpisodeModel;
  groupPlanContent: string | null;
  promptDraftContent: string | null;
  finalPromptContents: readonly { path: string; content: string }[];
}

/** A redraw segment with the fields a group takes from its plan. */
export type PlannedSegment = RedrawSegmentModel & { prompt: string; number: number | null; shots: EpisodeShot[] };

const unitNumber = (key: string, position: number) => Number(/(\d{1,3})(?!.*\d)/.exec(key)?.[1] ?? 0) || position + 1;

/**
 * The episode's segments as its plan groups them: units with shot lists
 * replace the clip-derived segments (GROUP01, GROUP02… in unit order);
 * otherwise each segment takes its matching draft's prompt and duration.
 */
export function mergeRedrawEpisodePlans(input: MergeEpisodePlansInput): PlannedSegment[] {
  const { model } = input;
  const planUnits = unitsOf(parseJsonOrNull(input.groupPlanContent ?? ""));
  const draftUnits = unitsOf(parseJsonOrNull(input.promptDraftContent ?? ""));
  const units = planUnits.length ? planUnits : draftUnits;
  const draftByKey = new Map(
    draftUnits.map((unit, i) => [unitNumber(trimmedText(firstOf(unit, UNIT_KEYS)), i), unit] as const),
  );
  const finalPromptOf = (number: number) =>
    input.finalPromptContents
      .find((file) => unitNumber(fileNameOf(file.path).replace(/\.prompt\.txt$/i, ""), -1) === number)
      ?.content.trim() ?? "";
  const promptOf = (unit: JsonRecord | undefined, number: number) =>
    finalPromptOf(number) || trimmedText(unit ? firstOf(unit, PROMPT_KEYS) : "");

  if (units.some((unit) => shotsOf(unit))) {
    return units.map((unit, position) => {
      const number = unitNumber(trimmedText(firstOf(unit, UNIT_KEYS)), position);
      const code = `GROUP${String(number).padStart(2, "0")}`;
      const key = `${model.code}-${code}`;
      const shots = (shotsOf(unit) ?? []).map((shot, i) => ({
        label: shotLabel(shot) || String(i + 1),
        ordinal: i + 1,
        durationSeconds: isPlainObject(shot) ? numberOf(firstOf(shot, PLAN_DURATION_KEYS)) : null,
        payload: shot,
      }));
      const covered = model.segments.filter((segment) => unitNumber(segment.key, -1) === number);
      const base = covered[0] ?? model.segments.find((segment) => segment.key === key);
      const mentioned = JSON.stringify(unit);
      const references = (base?.references ?? model.availableReferences).filter((asset) =>
        mentioned.includes(asset.name),
      );
      return {
        key,
        label: code,
        number,
        shotIds: shots.map((shot) => shot.label),
        shots,
        durationSeconds:
          numberOf(firstOf(unit, PLAN_DURATION_KEYS)) ??
          (covered.reduce((sum, segment) => sum + (segment.durationSeconds ?? 0), 0) || null),
        prompt: promptOf(draftByKey.get(number) ?? unit, number) || trimmedText(firstOf(unit, PROMPT_KEYS)),
        references: references.length ? references : (base?.references ?? []),
        source: base?.source ?? null,
        result: base?.result ?? null,
      };
    });
  }
  const segments: PlannedSegment[] = model.segments.map((segment) => {
    const number = unitNumber(segment.key, -1) || null;
    const draft = number ? draftByKey.get(number) : undefined;
    return {
      ...segment,
      number,
      shots: [],
      prompt: number ? promptOf(draft, number) : "",
      durationSeconds: segment.durationSeconds ?? (draft ? numberOf(firstOf(draft, PLAN_DURATION_KEYS)) : null),
    };
  });
  for (const [number, draft] of draftByKey) {
    if (segments.some((segment) => segment.number === number)) continue;
    const code = `GROUP${String(number).padStart(2, "0")}`;
    segments.push({
      key: `${model.code}-${code}`,
      label: code,
      number,
      shotIds: [],
      shots: [],
      durationSeconds: numberOf(firstOf(draft, PLAN_DURATION_KEYS)),
      prompt: promptOf(draft, number),
      references: [],
      source: null,
      result: null,
    });
  }
  return segments.sort((a, b) => (a.number ?? 0) - (b.number ?? 0) || compareNumeric(a.label, b.label));
}

export interface EpisodeGroupsInput {
  segments: readonly PlannedSegment[];
  episodeCode: string;
  entries: readonly WorkspaceEntry[];
  groupStoryboardsContent: string | null;
  redrawTaskStateContent: string | null;
  pathContract: RedrawPathContract;
}

function imageReferencesOf(value: unknown): EpisodeAsset[] {
  if (!Array.isArray(value)) return [];
  return value.filter(isPlainObject).flatMap((info, i) => {
    const path = normalizePath(trimmedText(info.path ?? info.image_path ?? info.imagePath ?? ""));
    if (!path) return [];
    const name = trimmedText(info.name ?? info.asset_name ?? info.assetName ?? "") || fileNameOf(path);
    const kind = trimmedText(info.kind ?? info.type ?? "");
    return [
      {
        id: trimmedText(info.id ?? "") || `storyboard-reference:${i}:${path}`,
        kind: (["character", "scene", "prop", "wardrobe"].includes(kind) ? kind : "asset") as EpisodeAsset["kind"],
        name,
        detail: "",
        path,
      },
    ];
  });
}

export function buildRedrawEpisodeGroups(input: EpisodeGroupsInput): EpisodeGroup[] {
  const { episodeCode: code, entries, pathContract: contract } = input;
  const boards = parseJsonOrNull(input.groupStoryboardsContent ?? "");
  const boardGroups = isPlainObject(boards) && isPlainObject(boards.groups) ? boards.groups : {};
  const state = parseJsonOrNull(input.redrawTaskStateContent ?? "");
  const tasks = isPlainObject(state) && isPlainObject(state.tasks) ? state.tasks : {};
  const byPath = new Map(entries.map((entry) => [normalizePath(entry.path).toLowerCase(), entry]));
  const episodeNumber = Number(code.replace(/\D/g, "")) || 0;

  return input.segments.map((segment) => {
    const groupCode = redrawGroupName({
      groupNumber: segment.number,
      groupLabel: segment.label,
      groupKey: segment.key,
    });
    const board = groupCode ? boardGroups[`${code}/${groupCode}`] : undefined;
    const task = groupCode ? tasks[`group-storyboard:${code}:${groupCode}`] : undefined;
    const boardRecord = isPlainObject(board) ? board : {};
    const taskRecord = isPlainObject(task) ? task : {};
    const imagePath = normalizePath(
      trimmedText(boardRecord.currentPath) ||
        (groupCode ? renderPathRule(contract, "groupStoryboardPattern", { EPXX: code, GROUPXX: groupCode }) : ""),
    );
    const imageEntry = byPath.get(imagePath.toLowerCase());
    const pickupEntries = groupCode
      ? entries.filter((entry) => {
          const path = normalizePath(entry.path);
          return (
            isPickupShotPath(path, contract) &&
            /\.(mp4|mov|m4v|webm)$/i.test(path) &&
            episodeNumberOfPath(path) === episodeNumber &&
            fileNameOf(path).toUpperCase().startsWith(groupCode)
          );
        })
      : [];
    return {
      id: `${code}:${segment.key}`,
      groupLabel: segment.label,
      groupKey: segment.key,
      groupNumber: segment.number,
      durationSeconds: segment.durationSeconds,
      prompt: segment.prompt,
      promptStatus: segment.prompt ? "ready" : "pending",
      shots: segment.shots,
      references: segment.references,
      video: segment.result,
      sourceVideo: segment.source,
      supplements: pickupEntries
        .sort((a, b) => compareNumeric(a.path, b.path))
        .map((entry) => mediaRefOf(entry, "video", "补镜头")),
      storyboard: groupCode
        ? {
            media: imageEntry ? mediaRefOf(imageEntry, "image", "故事板") : null,
            references: imageReferencesOf(boardRecord.referenceAssetInfos ?? boardRecord.reference_asset_infos),
            usedForVideo: boardRecord.usedForVideo === true || boardRecord.used_for_video === true,
            status: trimmedText(taskRecord.status),
            model: trimmedText(boardRecord.model),
            taskNo: trimmedText(taskRecord.taskNo ?? taskRecord.task_no),
            prompt: trimmedText(boardRecord.prompt),
            episode: code,
            group: groupCode,
          }
        : null,
    };
  });
}

export const groupVisibilityKey = (scope: string, episodeNumber: number) =>
  canvasGroupVisibilityKey(scope, `redraw-episode:${episodeNumber}`);

const DEFAULT_VISIBLE_GROUPS = 5;

/** The shown group ids: the stored list without unknown ids and repeats, else the first five. */
export const readGroupVisibility = (stored: string | null, groupIds: readonly string[]): string[] =>
  storedGroupVisibility(stored, new Set(groupIds)) ?? groupIds.slice(0, DEFAULT_VISIBLE_GROUPS);
