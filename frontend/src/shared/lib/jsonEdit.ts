// Edits one member of a JSON object in its original text. Every other byte
// stays as it was, so key order, spacing and number lexemes such as 1.0 or
// ids beyond 2^53 survive a save that only meant to change one value. The
// text may be a file's text as read: its byte-order mark and line ends are
// kept (textForm), the edit itself works on the text without them.
import { reindentJson } from "./jsonLayout";
import { parseJsonDocument, type JsonNode } from "./jsonTree";
import { decodeText, inFormOf } from "./textForm";

export type JsonEditResult = { ok: true; text: string } | { ok: false; error: string };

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

// The value at `path`, or null when the path names nothing. Of members
// with the same name the last counts, as it does for JSON.parse.
function nodeAt(root: JsonNode, path: JsonPath): JsonNode | null {
  let node: JsonNode | undefined = root;
  for (const step of path) {
    if (typeof step === "number") node = node.type === "array" ? node.items[step] : undefined;
    else node = node.type === "object" ? node.members.filter(([key]) => key === step).at(-1)?.[1] : undefined;
    if (!node) return null;
  }
  return node;
}

// Replaces the value of `key` in the object at `path` (the root object by
// default) with `value`, or appends the member at the end of that object when
// it is absent.
export function setJsonMember(raw: string, key: string, value: unknown, path: JsonPath = []): JsonEditResult {
  const edited = setMemberInPlainText(decodeText(raw), key, value, path);
  return edited.ok ? { ok: true, text: inFormOf(raw, edited.text) } : edited;
}

function setMemberInPlainText(text: string, key: string, value: unknown, path: JsonPath): JsonEditResult {
  let target: JsonNode | null;
  try {
    // The standard parser judges validity (and words the refusal); the
    // reader only says where each value lies.
    JSON.parse(text);
    target = nodeAt(parseJsonDocument(text), path);
  } catch (error) {
    return { ok: false, error: (error as Error).message };
  }
  if (!target) return { ok: false, error: "no value at the path" };
  if (target.type !== "object")
    return { ok: false, error: path.length === 0 ? "root must be an object" : "target must be an object" };
  // A node read from a text carries its places.
  const root = target.at!;
  const keysAt = target.keysAt!;
  const members = target.members.map(([name, node], n) => ({ key: name, keyStart: keysAt[n], value: node.at! }));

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
 * A JSON file's text laid out as JSON.stringify(value, null, 2) would,
 * followed by one line feed, but with every scalar kept as written (1.50
 * stays 1.50, long ids keep their digits), in the form (byte-order mark, line
 * ends) of the text given. Text that is not JSON comes back as it is.
 */
export function formatJsonFile(raw: string): string {
  const laidOut = reindentJson(decodeText(raw));
  return laidOut === null ? raw : inFormOf(raw, `${laidOut}\n`);
}
