// The project file search's items and its filter. Each item's lower-cased
// haystack is built once per indexing, so a keystroke only scans texts.
import type { ProjectRecord, WorkspaceEntry } from "../bridge";
import { naturalPathOrder } from "../shared/lib/projectPath";

export const SEARCH_RESULT_LIMIT = 80;

export interface SearchItem {
  projectId: string;
  projectName: string;
  projectPath: string;
  entry: WorkspaceEntry;
}

interface Prepared {
  item: SearchItem;
  haystacks: string[];
}

const hidden = (path: string) => path.split(/[\\/]/).some((s) => s.toLowerCase() === ".mirevak");
export const skipAppFolder = (entry: WorkspaceEntry) => hidden(entry.path);

/** The files of each indexed project as search items, in "<project>/<path>" order. */
export function searchItems(indexed: { project: ProjectRecord; entries: WorkspaceEntry[] }[]): SearchItem[] {
  const items = indexed.flatMap(({ project, entries }) =>
    entries
      .filter((e) => !e.isDir)
      .map((entry) => ({ projectId: project.id, projectName: project.name, projectPath: project.path, entry })),
  );
  const keys = items.map((i) => `${i.projectName}/${i.entry.path}`);
  const order = naturalPathOrder(keys);
  return items
    .map((item, i) => ({ item, key: keys[i] }))
    .sort((a, b) => order(a.key, b.key))
    .map(({ item }) => item);
}

export function prepareSearch(items: SearchItem[]): Prepared[] {
  return items
    .filter((item) => !hidden(item.entry.path))
    .map((item) => ({
      item,
      haystacks: [item.entry.name, item.entry.path, item.projectName, item.projectPath].map((s) => s.toLowerCase()),
    }));
}

const needleOf = (query: string) => query.trim().toLowerCase();

function matching(pool: Prepared[], needle: string): Prepared[] {
  return needle === "" ? pool : pool.filter((p) => p.haystacks.some((h) => h.includes(needle)));
}

function answer(matches: Prepared[]): { count: number; shown: SearchItem[] } {
  return { count: matches.length, shown: matches.slice(0, SEARCH_RESULT_LIMIT).map((p) => p.item) };
}

/** The matches of a query (all for an empty one): their count and the first ones to show. */
export function filterSearch(prepared: Prepared[], query: string): { count: number; shown: SearchItem[] } {
  return answer(matching(prepared, needleOf(query)));
}

/**
 * The same filter for typing: it keeps its last matches, and a query that
 * extends the last one (the usual next keystroke) scans only those.
 */
export function createSearch(prepared: Prepared[]): (query: string) => { count: number; shown: SearchItem[] } {
  let last = { needle: "", matches: prepared };
  return (query) => {
    const needle = needleOf(query);
    const pool = needle.startsWith(last.needle) ? last.matches : prepared;
    last = { needle, matches: matching(pool, needle) };
    return answer(last.matches);
  };
}
