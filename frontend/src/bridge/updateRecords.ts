// What the native updater answers; its progress messages are the update feature's.
/** What the native updater's check answers for an offered update. */
export interface UpdateCheckResult {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string | null;
  body?: string | null;
  notes?: string | null;
  rawJson?: Record<string, unknown>;
}
