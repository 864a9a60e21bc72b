// The pickup shots of one group as the episode canvases show them: the
// finished files, joined by the tasks still making (or failed to make) one.
import type { EpisodeGroup } from "../episodeGroup";
import type { CanvasMediaRef } from "../media";
import { pickupShotNameOf } from "../pickupShots";
import { supplementEpisodeOf, supplementGroupCode } from "./model";

/** A pickup shot's number as the canvases show it: two digits at least. */
export const supplementSequenceText = (sequence: number) => String(sequence).padStart(2, "0");

export type SupplementStatus = "submitting" | "running" | "success" | "failed";

export interface EpisodeSupplement {
  id: string;
  path: string;
  sequence: number;
  status: SupplementStatus;
  taskNo?: string;
  model?: string;
  error?: string;
  failureCode?: string;
  media: CanvasMediaRef | null;
}

/** What the canvas reads of a pickup-shot task record. */
export interface SupplementTaskLike {
  jobId: string;
  status: SupplementStatus;
  episode: string;
  group: string;
  outputPath: string;
  taskNo?: string | null;
  model?: string | null;
  error?: string | null;
  failureCode?: string | null;
}

/**
 * Adds the group's tasks to its cards: a task whose file exists lends it its
 * number and model, any other becomes a card of its own. Sorted by sequence.
 */
export function mergeSupplementTasks(
  cards: readonly EpisodeSupplement[],
  groupId: string,
  tasks: readonly SupplementTaskLike[],
): EpisodeSupplement[] {
  const merged = cards.map((card) => ({ ...card }));
  for (const task of tasks) {
    const name = pickupShotNameOf(task.outputPath);
    if (!name) continue;
    const extra = {
      ...(task.taskNo ? { taskNo: task.taskNo } : {}),
      ...(task.model ? { model: task.model } : {}),
    };
    const existing = merged.find((card) => card.path.toLowerCase() === task.outputPath.toLowerCase());
    if (existing) {
      Object.assign(existing, { status: task.status === "failed" ? "failed" : "success", ...extra });
      continue;
    }
    merged.push({
      id: `${groupId}:supplement-task:${task.jobId}`,
      path: task.outputPath,
      sequence: name.sequence,
      status: task.status,
      ...extra,
      ...(task.error ? { error: task.error } : {}),
      ...(task.failureCode ? { failureCode: task.failureCode } : {}),
      media: null,
    });
  }
  return merged.sort((a, b) => a.sequence - b.sequence);
}

/** The cards of a group whose pickup shots are known only as files, with the tasks made for it. */
export function groupSupplementCards(group: EpisodeGroup, tasks: readonly SupplementTaskLike[]): EpisodeSupplement[] {
  const episode = supplementEpisodeOf(group).toLowerCase();
  const code = supplementGroupCode(group);
  const files = group.supplements.map((media, index) => ({
    id: `${group.id}:supplement:${media.path}`,
    path: media.path,
    sequence: pickupShotNameOf(media.path)?.sequence ?? index + 1,
    status: "success" as const,
    media,
  }));
  const own = tasks.filter((task) => task.episode.trim().toLowerCase() === episode && task.group === code);
  return mergeSupplementTasks(files, group.id, own);
}
