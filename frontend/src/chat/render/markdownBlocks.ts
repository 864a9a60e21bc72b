// The page's own Markdown subset, read into plain block records: fenced code,
// tables, headings up to level 3, lists and paragraphs. Rendering makes React
// elements of them; agent text never reaches the page as markup.
import { bareLinkPath, CANVAS_PHRASES } from "./links";

export type Align = "left" | "center" | "right" | null;

export type Block =
  | { kind: "code"; language: string; text: string }
  | { kind: "table"; header: string[]; align: Align[]; rows: string[][] }
  | { kind: "heading"; level: 1 | 2 | 3; text: string }
  | { kind: "list"; ordered: boolean; items: string[] }
  | { kind: "paragraph"; lines: string[] };

const FENCE = /^```\s*([\w+-]*)\s*$/;
const HEADING = /^(#{1,3})\s+(.*?)\s*#*\s*$/;
const BULLET = /^\s*[-*+]\s+(.*)$/;
const NUMBERED = /^\s*\d+[.)]\s+(.*)$/;
const SEPARATOR_CELL = /^:?-{3,}:?$/;

/** The cells of a table row: outer pipes removed, split at unescaped "|", "\|" read as "|". */
export function splitCells(line: string): string[] {
  let text = line.trim();
  if (text.startsWith("|")) text = text.slice(1);
  if (text.endsWith("|") && !text.endsWith("\\|")) text = text.slice(0, -1);
  const cells: string[] = [];
  let current = "";
  for (let i = 0; i < text.length; i++) {
    if (text[i] === "\\" && text[i + 1] === "|") {
      current += "|";
      i += 1;
    } else if (text[i] === "|") {
      cells.push(current.trim());
      current = "";
    } else current += text[i];
  }
  cells.push(current.trim());
  return cells;
}

function tableStart(lines: string[], i: number): { header: string[]; align: Align[] } | null {
  if (i + 1 >= lines.length || !lines[i].includes("|")) return null;
  const header = splitCells(lines[i]);
  const separator = splitCells(lines[i + 1]);
  if (header.length < 2 || separator.length !== header.length) return null;
  if (!separator.every((c) => SEPARATOR_CELL.test(c))) return null;
  const align = separator.map<Align>((c) =>
    c.startsWith(":") && c.endsWith(":") ? "center" : c.endsWith(":") ? "right" : c.startsWith(":") ? "left" : null,
  );
  return { header, align };
}

function isSubtitleNote(line: string): boolean {
  return /\.(srt|vtt)\b|\b(srt|vtt)\b/i.test(line) && /字幕|subtitles?/i.test(line);
}

const listItem = (line: string) => {
  const bullet = BULLET.exec(line);
  if (bullet) return { ordered: false, text: bullet[1] };
  const numbered = NUMBERED.exec(line);
  return numbered ? { ordered: true, text: numbered[1] } : null;
};

export function parseBlocks(text: string): Block[] {
  const lines = text.split("\n");
  const blocks: Block[] = [];
  let i = 0;
  while (i < lines.length) {
    const line = lines[i];
    if (line.trim() === "") {
      i += 1;
      continue;
    }
    const fence = FENCE.exec(line.trimEnd());
    if (line.startsWith("```") && fence) {
      const body: string[] = [];
      i += 1;
      while (i < lines.length && lines[i].trim() !== "```") body.push(lines[i++]);
      i += 1;
      blocks.push({ kind: "code", language: fence[1].toLowerCase(), text: body.join("\n") });
      continue;
    }
    const table = tableStart(lines, i);
    if (table) {
      const rows: string[][] = [];
      i += 2;
      while (i < lines.length && lines[i].trim() !== "" && lines[i].includes("|")) {
        const cells = splitCells(lines[i++]);
        rows.push(Array.from({ length: table.header.length }, (_, c) => cells[c] ?? ""));
      }
      blocks.push({ kind: "table", ...table, rows });
      continue;
    }
    const heading = HEADING.exec(line);
    if (heading) {
      blocks.push({ kind: "heading", level: heading[1].length as 1 | 2 | 3, text: heading[2] });
      i += 1;
      continue;
    }
    const first = listItem(line);
    if (first) {
      const items: string[] = [];
      while (i < lines.length) {
        const item = listItem(lines[i]);
        if (!item || item.ordered !== first.ordered) break;
        if (!isSubtitleNote(item.text)) items.push(item.text);
        i += 1;
      }
      if (items.length > 0) blocks.push({ kind: "list", ordered: first.ordered, items });
      continue;
    }
    const paragraph: string[] = [];
    while (
      i < lines.length &&
      lines[i].trim() !== "" &&
      !lines[i].startsWith("```") &&
      !tableStart(lines, i) &&
      !HEADING.test(lines[i]) &&
      !listItem(lines[i])
    ) {
      if (!isSubtitleNote(lines[i])) paragraph.push(lines[i]);
      i += 1;
    }
    if (paragraph.length > 0) blocks.push({ kind: "paragraph", lines: paragraph });
  }
  return blocks;
}

/** Whether the text uses any Markdown of the subset; plain text renders as plain lines. */
export function needsRichRendering(text: string): boolean {
  const lines = text.split("\n");
  if (CANVAS_PHRASES.some((phrase) => text.includes(phrase))) return true;
  if (lines.some((l, i) => l.startsWith("```") || HEADING.test(l) || listItem(l) || tableStart(lines, i))) return true;
  return /`[^`\n]+`|\*\*[^*\n]+\*\*|\[[^\]\n]*\]\([^)\n]+\)/.test(text);
}

export type Inline =
  | { kind: "text"; text: string }
  | { kind: "code"; text: string }
  | { kind: "bold"; children: Inline[] }
  | { kind: "canvas"; label: string }
  | { kind: "link"; label: string; target: string }
  | { kind: "bareLink"; word: string; path: string };

const escapeRegExp = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&");
const INLINE = new RegExp(
  [
    "`([^`\\n]+)`",
    "\\*\\*(.+?)\\*\\*",
    `(${CANVAS_PHRASES.map(escapeRegExp).join("|")})`,
    "\\[((?:\\\\.|[^\\]\\\\])*)\\]\\(([^)\\s]+)\\)",
  ].join("|"),
  "g",
);

export function unescapeMarkdown(text: string): string {
  return text.replace(/\\([\\`*_[\]{}()#+\-.!|])/g, "$1");
}

function plain(text: string): Inline {
  const path = bareLinkPath(text);
  return path ? { kind: "bareLink", word: text.trim(), path } : { kind: "text", text: unescapeMarkdown(text) };
}

export function parseInline(text: string): Inline[] {
  const out: Inline[] = [];
  let last = 0;
  for (const match of text.matchAll(INLINE)) {
    const index = match.index ?? 0;
    if (index > last) out.push(plain(text.slice(last, index)));
    if (match[1] !== undefined) out.push({ kind: "code", text: match[1] });
    else if (match[2] !== undefined) out.push({ kind: "bold", children: parseInline(match[2]) });
    else if (match[3] !== undefined) out.push({ kind: "canvas", label: match[3] });
    else out.push({ kind: "link", label: unescapeMarkdown(match[4]), target: match[5].replace(/^<|>$/g, "") });
    last = index + match[0].length;
  }
  if (last < text.length) out.push(plain(text.slice(last)));
  return out;
}
