// How tall a run of wrapped lines is, worked out from the line index alone:
// the viewer's font is monospaced, so a line of n characters in a column of
// c characters takes ceil(n / c) rows. The virtual list then places a block
// at its final height before any of its lines arrive, and measuring the block
// finds nothing to correct (wide characters aside).

/** Characters of line i (without its line ending). */
export function lineLength(starts: ArrayLike<number>, length: number, i: number): number {
  const end = i + 1 < starts.length ? starts[i + 1] - 1 : length;
  return Math.max(0, end - starts[i]);
}

/** Rows of lines from..to-1 when a row holds `perRow` characters; an empty line still takes a row. */
export function wrappedRows(
  starts: ArrayLike<number>,
  length: number,
  from: number,
  to: number,
  perRow: number,
): number {
  let rows = 0;
  for (let i = Math.max(0, from); i < Math.min(to, starts.length); i++)
    rows += Math.max(1, Math.ceil(lineLength(starts, length, i) / Math.max(1, perRow)));
  return rows;
}
