import { formatJsonLines, lineOf } from "./formattedJson";
import { describe, expect, it } from "vitest";
import { findMatches, lineOfOffset, matchScrollTop, nextMatchIndex, previousMatchIndex } from "./findInFile";

describe("find in file", () => {
  it.each([
    [
      "aaaa",
      "aa",
      [
        [0, 2],
        [2, 4],
      ],
    ],
    [
      "Hello HELLO",
      "hello",
      [
        [0, 5],
        [6, 11],
      ],
    ],
    ["abc", "", []],
    ["abc", "x", []],
  ])("in %j the query %j matches at %j", (text, query, spans) =>
    expect(findMatches(text, query).map((m) => [m.start, m.end])).toEqual(spans),
  );

  it("moves through matches with wrap-around", () => {
    expect(previousMatchIndex(0, 3)).toBe(2);
    expect(nextMatchIndex(2, 3)).toBe(0);
    expect(nextMatchIndex(0, 0)).toBe(0);
  });

  it("places offsets on lines, a CRLF counting two", () => {
    const formatted = formatJsonLines("ab\r\ncd\nef", true);
    const starts = Array.from(formatted.starts);
    expect(starts).toEqual([0, 4, 7]);
    expect([0, 1, 2].map((i) => lineOf(formatted, i))).toEqual(["ab", "cd", "ef"]);
    expect(formatted.longestLine).toBe(3);
    expect([0, 3, 4, 6, 7, 8].map((o) => lineOfOffset(starts, o))).toEqual([0, 0, 1, 1, 2, 2]);
  });

  it("scrolls a text area so the match's line sits a third from the top", () => {
    const text = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
    expect(matchScrollTop(text, { start: text.indexOf("10"), end: text.length }, 20, 90)).toBe(170);
    expect(matchScrollTop(text, { start: 0, end: 1 }, 20, 90)).toBe(0);
  });
});
