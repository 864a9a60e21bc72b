import type { UpdateCheckResult } from "../../bridge";

export type { UpdateCheckResult };

/** The native updater's progress messages of one download. */
export type UpdateDownloadEvent =
  | { event: "Started"; data?: { contentLength?: number | null } }
  | { event: "Progress"; data?: { chunkLength?: number | null } }
  | { event: "Finished" };

/**
 * Progress as the page's callers see it: the total with "Started", the size
 * of one chunk (not a running sum) with "Progress", nothing more with
 * "Finished".
 */
export interface UpdateProgress {
  event: "Started" | "Progress" | "Finished";
  total?: number;
  downloaded?: number;
}

/** The page's view of an offered update. */
export interface AppUpdateHandle {
  version: string;
  notes: string;
  date: string | null;
  downloadAndInstall(onProgress?: (progress: UpdateProgress) => void): Promise<void>;
}

export interface AppUpdateInfo {
  currentVersion: string;
  availableVersion: string;
  notes: string;
  pubDate: string | null;
}

export type UpdateCheckOutcome =
  { status: "up-to-date" } | { status: "available"; info: AppUpdateInfo; update: AppUpdateHandle };
