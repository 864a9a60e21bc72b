// The supplement task records the native side keeps per project, and how the
// page's list of them is updated.
import type { StartSupplementTaskRequest } from "./model";

export type SupplementTaskStatus = "submitting" | "running" | "success" | "failed";

export interface SupplementTaskRecord extends Omit<StartSupplementTaskRequest, "workflow"> {
  workflow: string;
  status: SupplementTaskStatus;
  taskNo: string;
  taskCode: string;
  resultUrl: string;
  error: string;
  failureCode: string;
  createdAt: string;
  updatedAt: string;
  submittedAt: string;
  completedAt: string;
  dismissedAt: string;
  runnerInstanceId: string;
  heartbeatAt: string;
}

const isTask = (value: unknown): value is SupplementTaskRecord =>
  typeof value === "object" && value !== null && typeof (value as { jobId?: unknown }).jobId === "string";

/** The tasks of a command's answer; anything but a list counts as none. */
export const tasksOf = (value: unknown): SupplementTaskRecord[] => (Array.isArray(value) ? value.filter(isTask) : []);

export const byUpdatedDesc = (a: SupplementTaskRecord, b: SupplementTaskRecord) =>
  a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0;

/** The record replaces the one with its job id, or goes first; newest first after. */
export function upsertTask(
  list: readonly SupplementTaskRecord[],
  record: SupplementTaskRecord,
): SupplementTaskRecord[] {
  const rest = list.filter((task) => task.jobId !== record.jobId);
  return [record, ...rest].sort(byUpdatedDesc);
}

export function placeholderTask(request: StartSupplementTaskRequest, now: string): SupplementTaskRecord {
  return {
    ...request,
    status: "submitting",
    taskCode: "",
    taskNo: "",
    resultUrl: "",
    error: "",
    failureCode: "",
    submittedAt: "",
    completedAt: "",
    dismissedAt: "",
    runnerInstanceId: "",
    createdAt: now,
    updatedAt: now,
    heartbeatAt: now,
  };
}

export const sameTasks = (a: readonly SupplementTaskRecord[], b: readonly SupplementTaskRecord[]) =>
  JSON.stringify(a) === JSON.stringify(b);

/** The dock: unfinished or failed, not dismissed, newest first, four at most. */
export const dockTasks = (list: readonly SupplementTaskRecord[]) =>
  list
    .filter((task) => task.status !== "success" && !task.dismissedAt)
    .sort(byUpdatedDesc)
    .slice(0, 4);

export const needsWait = (task: SupplementTaskRecord) => task.status === "running" && Boolean(task.taskNo);
