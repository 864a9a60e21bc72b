import type { StartupResourcePayload } from "../bridge";

export interface StartupResourceStatus {
  status: string;
  completed: number;
  total: number;
  error: string | null;
  logs: string[];
}

export const READY_STATUS: StartupResourceStatus = { status: "ready", completed: 0, total: 0, error: null, logs: [] };

function count(value: unknown): number {
  return typeof value === "number" && Number.isFinite(value) ? value : 0;
}

/** A status as it may arrive: any member missing or of another kind. */
type RawStartupStatus = { [K in keyof StartupResourcePayload]?: unknown };

export function normalizeStartupStatus(payload: RawStartupStatus | null | undefined): StartupResourceStatus {
  const raw = payload ?? {};
  const status = typeof raw.status === "string" && raw.status !== "" ? raw.status : "ready";
  return {
    status,
    completed: count(raw.completed),
    total: count(raw.total),
    error: typeof raw.error === "string" ? raw.error : null,
    logs: Array.isArray(raw.logs) ? raw.logs.filter((line): line is string => typeof line === "string") : [],
  };
}

export function sameStartupStatus(a: StartupResourceStatus, b: StartupResourceStatus): boolean {
  return (
    a.status === b.status &&
    a.completed === b.completed &&
    a.total === b.total &&
    a.error === b.error &&
    a.logs.length === b.logs.length &&
    a.logs.every((line, i) => line === b.logs[i])
  );
}

/** Whether an answer says more than the initial "ready" with nothing in it. */
export function saysSomething(status: StartupResourceStatus): boolean {
  return status.status !== "ready" || status.completed > 0 || status.total > 0 || status.error !== null;
}

/** The progress bar's percentage: 12 while the total is unknown. */
export function startupProgress(status: StartupResourceStatus): number {
  if (status.total <= 0) return 12;
  return Math.min(100, Math.max(0, Math.round((status.completed / status.total) * 100)));
}
