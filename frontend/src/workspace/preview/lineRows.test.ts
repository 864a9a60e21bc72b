import { describe, expect, it } from "vitest";
import { formatJsonLines } from "./formattedJson";
import { lineLength, wrappedRows } from "./lineRows";

describe("rows of wrapped lines", () => {
  const text = '{\n  "a": "0123456789",\n\n  "b": 1\n}';
  const { starts } = formatJsonLines(text, true);

  it("reads each line's length from the line index, the last one included", () => {
    expect(Array.from({ length: starts.length }, (_, i) => lineLength(starts, text.length, i))).toEqual([
      1, 20, 0, 8, 1,
    ]);
  });

  it.each([
    // perRow, from, to, rows
    [80, 0, 5, 5],
    [10, 0, 5, 6], // the 20-character line takes 2 rows, the empty one still 1
    [20, 1, 2, 1], // a line exactly as long as a row does not spill over
    [5, 1, 2, 4],
    [10, 3, 99, 2], // a block past the end counts only the lines there are
  ])("%i characters a row, lines %i..%i: %i rows", (perRow, from, to, rows) => {
    expect(wrappedRows(starts, text.length, from, to, perRow)).toBe(rows);
  });
});
