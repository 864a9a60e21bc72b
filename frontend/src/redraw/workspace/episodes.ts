// The episodes of a redraw production as the board shows them: each with its
// five stages' files, its pickup shots, whether a source video exists and how
// many of its planned groups already have a video.
import type { WorkspaceEntry } from "../../bridge/records";
import { chineseNumeral, chineseNumeralPattern } from "../../shared/lib/chineseNumerals";
import {
  compareNatural,
  fileNameOf,
  folderTest,
  isPlainObject,
  normalizeProjectPath,
  parseJsonText,
} from "../../shared/lib/projectPath";
import {
  isPickupShotPath,
  isSourceVideoPath,
  pickupShotEpisodeOfPath,
  redrawEpisodeOfPath,
  redrawStageOfPath,
  sourceVideoEpisodeOfPath,
  type RedrawStage,
} from "../model/classifiers";
import { episodeCode, groupingPlanPath, type RedrawPathContract } from "../model/pathContract";
import { PLAN_UNIT_KEYS, planUnitList } from "../model/planUnits";

export const redrawStages: RedrawStage[] = ["storyboard", "groups", "prompts", "videos", "merge"];

export interface RedrawEpisode {
  code: string;
  number: number;
  hasSourceVideo: boolean;
  groupProgress: { generated: number; total: number };
  supplements: WorkspaceEntry[];
  stages: Record<RedrawStage, WorkspaceEntry[]>;
}

export type LoadedFile = { path: string; content: string };

const mediaVideo = /\.(?:m4v|mov|mp4|mpeg|mpg|webm)$/i;

function newEpisode(number: number): RedrawEpisode {
  return {
    code: episodeCode(number),
    number,
    hasSourceVideo: false,
    groupProgress: { generated: 0, total: 0 },
    supplements: [],
    stages: { storyboard: [], groups: [], prompts: [], videos: [], merge: [] },
  };
}

const groupKeyName = /^(?:group|unit|gu|g|u)[-_ ]?\d+$/i;
const groupLists = ["group", "shots", "shotIds", "sceneNumbers", "scene_numbers"];

/** The number a group name carries: its last digits (EP01-GROUP02 is group 2), or Chinese numerals before 组. */
function groupNumberOfText(text: string): number | null {
  const digits = /(\d+)(?!.*\d)/.exec(text);
  if (digits) return Number(digits[1]) || null;
  const numeral = new RegExp(`(${chineseNumeralPattern})组`).exec(text);
  return numeral ? chineseNumeral(numeral[1]) || null : null;
}

const groupIdOf = (n: number) => `GROUP${String(n).padStart(2, "0")}`;

/** The group ids of a grouping plan, as GROUPnn, in plan order; invalid JSON has none. */
export function groupIdsOfPlan(content: string): string[] {
  let doc: unknown;
  try {
    doc = parseJsonText(content);
  } catch {
    return [];
  }
  let members: Array<[string | null, unknown]>;
  const units = planUnitList(doc);
  if (units) members = units.map((value) => [null, value]);
  else if (isPlainObject(doc))
    members = Object.entries(doc).filter(
      ([key, value]) =>
        groupKeyName.test(key.trim()) ||
        /第.*组/.test(key) ||
        Array.isArray(value) ||
        (isPlainObject(value) && [...PLAN_UNIT_KEYS, ...groupLists].some((k) => value[k] !== undefined)),
    );
  else return [];
  const ids: string[] = [];
  members.forEach(([key, value], index) => {
    const stored = isPlainObject(value) ? PLAN_UNIT_KEYS.map((k) => value[k]).find((v) => v != null) : undefined;
    const number =
      (stored !== undefined ? groupNumberOfText(String(stored)) : null) ??
      (key !== null ? groupNumberOfText(key) : null) ??
      index + 1;
    const id = groupIdOf(number);
    if (!ids.includes(id)) ids.push(id);
  });
  return ids;
}

/** The group a video's file name names (GROUP03, g3, unit-3), as GROUPnn. */
function groupOfVideo(path: string): string | null {
  const match = /(?:^|[^a-z])(?:group|unit|gu|g|u)[-_ ]?0*(\d{1,3})(?!\d)/i.exec(fileNameOf(path));
  return match && Number(match[1]) > 0 ? groupIdOf(Number(match[1])) : null;
}

function choosePlan(plans: LoadedFile[], contract: RedrawPathContract, episode: number): LoadedFile | undefined {
  const own = normalizeProjectPath(groupingPlanPath(contract, episode)).toLowerCase();
  const inPlanFolder = folderTest([contract.paths.videoGroupPlans]);
  const lower = (file: LoadedFile) => normalizeProjectPath(file.path).toLowerCase();
  return plans.find((file) => lower(file) === own) ?? plans.find((file) => inPlanFolder(lower(file))) ?? plans[0];
}

const byPath = (a: WorkspaceEntry, b: WorkspaceEntry) => compareNatural(a.path, b.path);

export function buildRedrawEpisodes(
  entries: WorkspaceEntry[],
  groupPlanFiles: LoadedFile[],
  contract: RedrawPathContract,
): RedrawEpisode[] {
  const byNumber = new Map<number, RedrawEpisode>();
  const episode = (n: number) => {
    let found = byNumber.get(n);
    if (!found) byNumber.set(n, (found = newEpisode(n)));
    return found;
  };
  const files = entries.filter((entry) => !entry.isDir);
  for (const file of files) {
    if (isPickupShotPath(file.path, contract)) {
      const n = pickupShotEpisodeOfPath(file.path, contract);
      if (n !== null && mediaVideo.test(file.path)) episode(n).supplements.push(file);
      if (mediaVideo.test(file.path)) continue;
    }
    const stage = redrawStageOfPath(file.path, contract);
    const n = stage ? redrawEpisodeOfPath(file.path, contract) : null;
    if (stage && n !== null) episode(n).stages[stage].push(file);
  }

  // Source videos: numbers from their paths once each, the rest the smallest free ones.
  const sources = files.filter((f) => isSourceVideoPath(f.path, contract)).sort(byPath);
  const taken = new Set<number>();
  const unnumbered: WorkspaceEntry[] = [];
  for (const source of sources) {
    const n = sourceVideoEpisodeOfPath(source.path, contract);
    if (n !== null && !taken.has(n)) taken.add(n);
    else unnumbered.push(source);
  }
  let free = 1;
  for (let i = 0; i < unnumbered.length; i += 1) {
    while (taken.has(free)) free += 1;
    taken.add(free);
  }
  for (const n of taken) episode(n).hasSourceVideo = true;

  for (const item of byNumber.values()) {
    const plans = groupPlanFiles.filter((file) => redrawEpisodeOfPath(file.path, contract) === item.number);
    const plan = choosePlan(plans, contract, item.number);
    const ids = plan ? groupIdsOfPlan(plan.content) : [];
    const withVideo = new Set(item.stages.videos.map((video) => groupOfVideo(video.path)));
    item.groupProgress = { generated: ids.filter((id) => withVideo.has(id)).length, total: ids.length };
    item.supplements.sort(byPath);
    for (const stage of redrawStages) item.stages[stage].sort(byPath);
  }
  return [...byNumber.values()].sort((a, b) => a.number - b.number);
}

export const isEpisodeComplete = (episode: RedrawEpisode): boolean =>
  episode.groupProgress.total > 0 && episode.groupProgress.generated === episode.groupProgress.total;

/**
 * The navigation bar's summary, counted over the episodes the board shows:
 * every listed episode, and those its chips mark complete. An episode known
 * only from its storyboard or plan is listed too, so it is counted.
 */
export function episodeNavigationCounts(episodes: readonly RedrawEpisode[]): { count: number; complete: number } {
  return { count: episodes.length, complete: episodes.filter(isEpisodeComplete).length };
}

/** The first incomplete episode, else the first, else none. */
export function defaultEpisodeNumber(episodes: RedrawEpisode[]): number | null {
  return (episodes.find((e) => !isEpisodeComplete(e)) ?? episodes[0])?.number ?? null;
}
