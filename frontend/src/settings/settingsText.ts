// Small readings the settings panels share: migration progress, release
// notes in the interface language, and the account's values.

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

function section(notes: string, tag: "zh" | "en"): string | null {
  const match = new RegExp(`\\[${tag}\\]([\\s\\S]*?)\\[/${tag}\\]`).exec(notes);
  return match ? match[1].trim() : null;
}

/**
 * Release notes in the interface language: with [zh]…[/zh] and [en]…[/en]
 * sections, the language's own (English for languages starting with "en"),
 * else the other one; without sections, the notes as they stand.
 */
export function localizeReleaseNotes(notes: string, language: string): string {
  const zh = section(notes, "zh");
  const en = section(notes, "en");
  if (zh === null && en === null) return notes;
  const [own, other] = language.startsWith("en") ? [en, zh] : [zh, en];
  return own || other || "";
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
