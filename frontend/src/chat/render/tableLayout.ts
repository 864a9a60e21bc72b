// Column shares of a Markdown table: each column is weighted by its widest
// cell, measured in rough character widths, so short columns stay narrow and
// long prose wraps instead of taking the whole width.

const MIN_WEIGHT = 4.5;
const MAX_WEIGHT = 24;
const EMPTY_CELL_WEIGHT = 6;
const WRAP_FLOOR = 12;
const CELL_PADDING = 2.25;

function charWidth(ch: string): number {
  if (/\s/.test(ch)) return 0.35;
  const code = ch.codePointAt(0)!;
  if ((code >= 0x2e80 && code <= 0x9fff) || (code >= 0xff00 && code <= 0xffef)) return 1.05;
  if (/[A-Z0-9]/.test(ch)) return 0.62;
  if (/[a-z]/.test(ch)) return 0.52;
  return 0.65;
}

const widthOf = (text: string) => Array.from(text).reduce((sum, ch) => sum + charWidth(ch), 0);

/** A cell's text as it reads: escapes, code ticks, bold marks, link targets and tags removed. */
export function plainCellText(cell: string): string {
  return cell
    .replace(/\[((?:\\.|[^\]\\])*)\]\([^)\s]*\)/g, "$1")
    .replace(/<[^>]*>/g, "")
    .replace(/\*\*/g, "")
    .replace(/`/g, "")
    .replace(/\\(.)/g, "$1")
    .trim();
}

export function cellWeight(cell: string): number {
  const text = plainCellText(cell);
  if (text === "") return EMPTY_CELL_WEIGHT;
  const longestWord = Math.max(0, ...text.split(/\s+/).map(widthOf));
  return Math.min(widthOf(text), Math.max(longestWord, WRAP_FLOOR)) + CELL_PADDING;
}

/** The weights of the table's columns (header included), each within 4.5 to 24, rounded to two decimals. */
export function columnWeights(header: string[], rows: string[][]): number[] {
  return header.map((cell, column) => {
    const widest = Math.max(cellWeight(cell), ...rows.map((row) => cellWeight(row[column] ?? "")));
    return Number(Math.min(MAX_WEIGHT, Math.max(MIN_WEIGHT, widest)).toFixed(2));
  });
}
