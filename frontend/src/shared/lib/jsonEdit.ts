// Edits one member of a JSON object in its original text. Every other byte
// stays as it was, so key order, spacing and number lexemes such as 1.0 or
// ids beyond 2^53 survive a save that only meant to change one value. The
// text may be a file's text as read: its byte-order mark and line ends are
// kept (textForm), the edit itself works on the text without them.
import { decodeText, inFormOf } from "./textForm";

type Span = { start: number; end: number };
type MemberSpan = { key: string; keyStart: number; value: Span };

export type JsonEditResult = { ok: true; text: string } | { ok: false; error: string };

class Scanner {
  pos = 0;
  constructor(readonly text: string) {}

  fail(what: string): never {
    throw new SyntaxError(`${what} at position ${this.pos}`);
  }

  skipSpace() {
    while (this.pos < this.text.length && " \t\r\n".includes(this.text[this.pos])) this.pos++;
  }

  expect(ch: string) {
    this.skipSpace();
    if (this.text[this.pos] !== ch) this.fail(`Expected '${ch}'`);
    this.pos++;
  }

  string(): string {
    const start = this.pos;
    if (this.text[this.pos] !== '"') this.fail("Expected string");
    this.pos++;
    while (this.pos < this.text.length) {
      const ch = this.text[this.pos];
      if (ch === "\\") this.pos += 2;
      else if (ch === '"') {
        this.pos++;
        return JSON.parse(this.text.slice(start, this.pos)) as string;
      } else this.pos++;
    }
    return this.fail("Unterminated string");
  }

  // Skips one value and returns where it lies; objects report their members,
  // arrays their elements.
  value(members?: MemberSpan[], elements?: Span[]): Span {
    this.skipSpace();
    const start = this.pos;
    const ch = this.text[this.pos];
    if (ch === "{") {
      this.pos++;
      this.skipSpace();
      if (this.text[this.pos] === "}") this.pos++;
      else {
        for (;;) {
          this.skipSpace();
          const keyStart = this.pos;
          const key = this.string();
          this.expect(":");
          const value = this.value();
          members?.push({ key, keyStart, value });
          this.skipSpace();
          if (this.text[this.pos] === ",") this.pos++;
          else break;
        }
        this.expect("}");
      }
    } else if (ch === "[") {
      this.pos++;
      this.skipSpace();
      if (this.text[this.pos] === "]") this.pos++;
      else {
        for (;;) {
          const element = this.value();
          elements?.push(element);
          this.skipSpace();
          if (this.text[this.pos] === ",") this.pos++;
          else break;
        }
        this.expect("]");
      }
    } else if (ch === '"') this.string();
    else {
      const m = /^(?:-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?|true|false|null)/.exec(this.text.slice(this.pos));
      if (!m) this.fail("Unexpected token");
      this.pos += m[0].length;
    }
    return { start, end: this.pos };
  }
}

function lineIndentAt(text: string, index: number): string {
  const lineStart = text.lastIndexOf("\n", index - 1) + 1;
  return /^[ \t]*/.exec(text.slice(lineStart))![0];
}

// The file's own indentation step: the shortest indentation of its lines (a
// four-space file stays four-space, a tab-indented one tab-indented); two
// spaces for a file without indented lines.
function indentUnit(text: string): string {
  let unit: string | null = null;
  for (const match of text.matchAll(/\n([ \t]+)\S/g))
    if (unit === null || match[1].length < unit.length) unit = match[1];
  return unit ?? "  ";
}

// The value as the file writes it: one line inside a compact object, else
// spread over lines at the member's depth with the file's own step.
function serialize(value: unknown, indent: string, unit: string, compact = false): string {
  return compact ? JSON.stringify(value) : JSON.stringify(value, null, unit).replaceAll("\n", `\n${indent}`);
}

/** Where a value lies: object members by key, array elements by position. */
export type JsonPath = ReadonlyArray<string | number>;

// The span of the value at `path`, or null when the path names nothing.
function spanAt(text: string, path: JsonPath): Span | null {
  const scanner = new Scanner(text);
  scanner.skipSpace();
  let span: Span | null = { start: scanner.pos, end: text.length };
  for (const step of path) {
    scanner.pos = span.start;
    const members: MemberSpan[] = [];
    const elements: Span[] = [];
    scanner.value(members, elements);
    span =
      typeof step === "number"
        ? (elements[step] ?? null)
        : (members.filter((m) => m.key === step).at(-1)?.value ?? null);
    if (!span) return null;
  }
  return span;
}

// Replaces the value of `key` in the object at `path` (the root object by
// default) with `value`, or appends the member at the end of that object when
// it is absent.
export function setJsonMember(raw: string, key: string, value: unknown, path: JsonPath = []): JsonEditResult {
  const edited = setMemberInPlainText(decodeText(raw), key, value, path);
  return edited.ok ? { ok: true, text: inFormOf(raw, edited.text) } : edited;
}

function setMemberInPlainText(text: string, key: string, value: unknown, path: JsonPath): JsonEditResult {
  const members: MemberSpan[] = [];
  let root: Span;
  try {
    // The scanner only locates spans; the standard parser judges validity.
    JSON.parse(text);
    const target = spanAt(text, path);
    if (!target) return { ok: false, error: "no value at the path" };
    const scanner = new Scanner(text);
    scanner.pos = target.start;
    if (scanner.text[scanner.pos] !== "{")
      return { ok: false, error: path.length === 0 ? "root must be an object" : "target must be an object" };
    root = scanner.value(members);
  } catch (error) {
    return { ok: false, error: (error as Error).message };
  }

  const unit = indentUnit(text);
  const existing = members.filter((m) => m.key === key).at(-1);
  if (existing) {
    const compact = !text.slice(root.start, existing.keyStart).includes("\n");
    const indent = lineIndentAt(text, existing.keyStart);
    const replacement = serialize(value, indent, unit, compact);
    return { ok: true, text: text.slice(0, existing.value.start) + replacement + text.slice(existing.value.end) };
  }

  const last = members.at(-1);
  const closeBrace = root.end - 1;
  if (!last) {
    const outer = lineIndentAt(text, root.start);
    const indent = `${outer}${unit}`;
    const member = `\n${indent}${JSON.stringify(key)}: ${serialize(value, indent, unit)}\n${outer}`;
    return { ok: true, text: text.slice(0, root.start + 1) + member + text.slice(closeBrace) };
  }
  const multiline = text.slice(root.start, last.keyStart).includes("\n");
  const indent = multiline ? lineIndentAt(text, last.keyStart) : "";
  const separator = multiline ? `,\n${indent}` : ", ";
  const member = `${separator}${JSON.stringify(key)}: ${serialize(value, indent, unit, !multiline)}`;
  return { ok: true, text: text.slice(0, last.value.end) + member + text.slice(last.value.end) };
}

// Applies several member edits in order; the first failure stops.
export function setJsonMembers(
  text: string,
  edits: ReadonlyArray<readonly [string, unknown]>,
  path: JsonPath = [],
): JsonEditResult {
  let current = text;
  for (const [key, value] of edits) {
    const result = setJsonMember(current, key, value, path);
    if (!result.ok) return result;
    current = result.text;
  }
  return { ok: true, text: current };
}

/**
 * The JSON text laid out as JSON.stringify(value, null, 2) would, followed by
 * one line feed, but with every scalar kept as written (1.50 stays 1.50, long
 * ids keep their digits), in the form (byte-order mark, line ends) of the
 * text given. The text must be valid JSON.
 */
export function formatJsonText(raw: string): string {
  return inFormOf(raw, formatPlainJson(decodeText(raw)));
}

function formatPlainJson(text: string): string {
  let out = "";
  let depth = 0;
  const newline = () => `\n${"  ".repeat(depth)}`;
  for (let i = 0; i < text.length; i++) {
    const ch = text[i];
    if (ch === '"') {
      let end = i + 1;
      while (text[end] !== '"') end += text[end] === "\\" ? 2 : 1;
      out += text.slice(i, end + 1);
      i = end;
    } else if (ch === "{" || ch === "[") {
      const close = ch === "{" ? "}" : "]";
      let next = i + 1;
      while (" \t\r\n".includes(text[next])) next++;
      if (text[next] === close) {
        out += ch + close;
        i = next;
      } else {
        depth++;
        out += ch + newline();
      }
    } else if (ch === "}" || ch === "]") {
      depth--;
      out += newline() + ch;
    } else if (ch === ",") out += `,${newline()}`;
    else if (ch === ":") out += ": ";
    else if (!" \t\r\n".includes(ch)) out += ch;
  }
  return `${out}\n`;
}
