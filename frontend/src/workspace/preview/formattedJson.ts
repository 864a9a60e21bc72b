import { formatJsonText } from "../../shared/lib/jsonLayout";

/** A formatted JSON text with where each of its lines starts, and its longest line. */
export interface FormattedJson {
  text: string;
  starts: ArrayLike<number>;
  longestLine: number;
}

/** Formats a text and indexes its lines in one pass over the result. */
export function formatJsonLines(value: string, alreadyFormatted = false): FormattedJson {
  const text = alreadyFormatted ? value : formatJsonText(value);
  let count = 1;
  for (let i = 0; i < text.length; i++) if (text.charCodeAt(i) === 10) count++;
  const starts = new Int32Array(count);
  let line = 1;
  let longestLine = 0;
  for (let i = 0; i < text.length; i++) {
    if (text.charCodeAt(i) !== 10) continue;
    longestLine = Math.max(longestLine, i - starts[line - 1]);
    starts[line++] = i + 1;
  }
  longestLine = Math.max(longestLine, text.length - starts[count - 1]);
  return { text, starts, longestLine };
}

/** Line i without its CR/LF ending. */
export function lineOf(formatted: FormattedJson, i: number): string {
  const { text, starts } = formatted;
  const end = i + 1 < starts.length ? starts[i + 1] - 1 : text.length;
  return text.slice(starts[i], end > starts[i] && text[end - 1] === "\r" ? end - 1 : end);
}

/** Lines from..to-1 (clamped to the text). */
export function linesOf(formatted: FormattedJson, from: number, to: number): string[] {
  const lines: string[] = [];
  for (let i = Math.max(0, from); i < Math.min(to, formatted.starts.length); i++) lines.push(lineOf(formatted, i));
  return lines;
}
