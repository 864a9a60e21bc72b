// Find in file: where a query occurs in the searched text, and how the
// active match moves.

export interface TextMatch {
  start: number;
  end: number;
}

/** Every occurrence of the query, ignoring case; matches never overlap. */
export function findMatches(text: string, query: string): TextMatch[] {
  if (query === "") return [];
  const haystack = text.toLocaleLowerCase();
  const needle = query.toLocaleLowerCase();
  const matches: TextMatch[] = [];
  let from = 0;
  for (;;) {
    const start = haystack.indexOf(needle, from);
    if (start < 0) return matches;
    matches.push({ start, end: start + needle.length });
    from = start + Math.max(needle.length, 1);
  }
}

export const nextMatchIndex = (active: number, count: number) => (count === 0 ? 0 : (active + 1) % count);
export const previousMatchIndex = (active: number, count: number) => (count === 0 ? 0 : (active - 1 + count) % count);

/** The line that holds an offset (binary search over the line starts). */
export function lineOfOffset(starts: ArrayLike<number>, offset: number): number {
  let low = 0;
  let high = starts.length - 1;
  while (low < high) {
    const mid = (low + high + 1) >> 1;
    if (starts[mid] <= offset) low = mid;
    else high = mid - 1;
  }
  return low;
}

/** Where a text area scrolls so that a match's line sits one third from the top. */
export function matchScrollTop(text: string, match: TextMatch, lineHeight: number, viewHeight: number): number {
  let breaks = 0;
  for (let i = text.indexOf("\n"); i >= 0 && i < match.start; i = text.indexOf("\n", i + 1)) breaks++;
  return Math.max(0, breaks * lineHeight - viewHeight / 3);
}
