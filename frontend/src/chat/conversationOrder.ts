import type { ConversationRecord, ProjectRecord } from "../bridge";

/** Milliseconds of an RFC 3339 text; missing or unparsable is 0. */
export function timeOf(text: string | null | undefined): number {
  if (!text) return 0;
  const ms = Date.parse(text);
  return Number.isFinite(ms) ? ms : 0;
}

/** When a conversation was last active: last message, else update, else creation. */
export function activityTextOf(c: Pick<ConversationRecord, "lastMessageAt" | "updatedAt" | "createdAt">): string {
  return c.lastMessageAt || c.updatedAt || c.createdAt || "";
}

/** The stored order of a project's list: pinned first, newest activity, newest creation. */
export function sortConversations(list: ConversationRecord[]): ConversationRecord[] {
  return [...list].sort((a, b) => {
    if (a.pinned !== b.pinned) return a.pinned ? -1 : 1;
    const byActivity = activityTextOf(b).localeCompare(activityTextOf(a));
    if (byActivity !== 0) return byActivity;
    return (b.createdAt || "").localeCompare(a.createdAt || "");
  });
}

/** Puts a changed record in its project's list, drops archived ones unless included, re-sorts. */
export function replaceInList(
  list: ConversationRecord[],
  record: ConversationRecord,
  includeArchived: boolean,
): ConversationRecord[] {
  const rest = list.filter((c) => c.id !== record.id);
  const next = record.archived && !includeArchived ? rest : [record, ...rest];
  return sortConversations(next);
}

/** The sidebar's Pinned and Archived order: newest activity first, equal times by title descending. */
export function sortByActivityThenTitle(list: ConversationRecord[]): ConversationRecord[] {
  return [...list].sort((a, b) => {
    const diff = timeOf(activityTextOf(b)) - timeOf(activityTextOf(a));
    if (diff !== 0) return diff;
    return b.title.localeCompare(a.title, undefined, { sensitivity: "base" });
  });
}

export type AgeLabel = { key: "timeAgeMinutes" | "timeAgeHours" | "timeAgeDays"; count: number } | null;

export function ageLabelOf(activity: string, now: number): AgeLabel {
  const ms = Date.parse(activity);
  if (!Number.isFinite(ms)) return null;
  const minutes = Math.max(0, Math.floor((now - ms) / 60_000));
  if (minutes < 60) return { key: "timeAgeMinutes", count: Math.max(1, minutes) };
  const hours = Math.floor(minutes / 60);
  if (hours < 24) return { key: "timeAgeHours", count: Math.max(1, hours) };
  return { key: "timeAgeDays", count: Math.max(1, Math.floor(hours / 24)) };
}

function pathKey(path: string): string {
  return path
    .trim()
    .replace(/[\\/]+$/, "")
    .toLowerCase();
}

function usable(p: Partial<ProjectRecord>): p is ProjectRecord {
  return [p.id, p.name, p.path].every((v) => typeof v === "string" && v !== "");
}

/** The projects of both lists, one per folder, in the order they were merged: settings entries first, database records in their place. */
export function projectsInMergeOrder(
  database: ProjectRecord[],
  fromSettings: Partial<ProjectRecord>[],
): ProjectRecord[] {
  const byPath = new Map<string, ProjectRecord>();
  for (const p of fromSettings) if (usable(p)) byPath.set(pathKey(p.path), p);
  for (const p of database) if (usable(p)) byPath.set(pathKey(p.path), p);
  return [...byPath.values()];
}

/**
 * The project list: settings entries first, database records replacing them by
 * folder path; ordered by activity (newest conversation, else the project's own
 * times), then creation, then name.
 */
export function mergeProjects(
  database: ProjectRecord[],
  fromSettings: Partial<ProjectRecord>[],
  conversations: Record<string, ConversationRecord[] | undefined>,
): ProjectRecord[] {
  const activity = (p: ProjectRecord) => {
    const own = (conversations[p.id] ?? []).filter((c) => !c.archived).map((c) => timeOf(activityTextOf(c)));
    if (own.length > 0) return Math.max(...own);
    return timeOf(p.updatedAt || p.createdAt || p.lastOpenedAt);
  };
  const created = (p: ProjectRecord) => timeOf(p.createdAt || p.updatedAt || p.lastOpenedAt);
  return projectsInMergeOrder(database, fromSettings).sort(
    (a, b) =>
      activity(b) - activity(a) ||
      created(b) - created(a) ||
      a.name.localeCompare(b.name, undefined, { sensitivity: "base" }),
  );
}
