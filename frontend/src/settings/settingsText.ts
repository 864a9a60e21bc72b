// Small readings the settings panels share: migration progress and the
// account's values.

export interface MigrationProgress {
  phase: string;
  completedEntries: number;
  totalEntries: number;
  currentEntry: string | null;
}

/** The bar's percentage, or null while the migration is still counting what to move. */
export function migrationPercent(progress: MigrationProgress): number | null {
  if (progress.phase === "preparing" || !(progress.totalEntries > 0)) return null;
  return Math.min(100, Math.round((progress.completedEntries / progress.totalEntries) * 100));
}

type Plain = Record<string, unknown>;

/** The first present text (numbers count) under one of `keys`. */
export function firstText(source: Plain | null | undefined, keys: string[]): string | null {
  for (const key of keys) {
    const value = source?.[key];
    if (typeof value === "number" && Number.isFinite(value)) return String(value);
    if (typeof value === "string" && value.trim()) return value.trim();
  }
  return null;
}

/** The first finite number under one of `keys`, through `read` (which accepts texts with commas). */
export function firstNumber(source: unknown, keys: string[], read: (value: unknown) => number | null): number | null {
  if (typeof source !== "object" || source === null) return null;
  for (const key of keys) {
    const value = read((source as Plain)[key]);
    if (value !== null) return value;
  }
  return null;
}
