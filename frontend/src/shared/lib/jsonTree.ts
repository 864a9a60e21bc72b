// JSON read as written. `JSON.parse` moves integer-like keys to the front and
// rounds big integers; this reader keeps every member in its written place,
// every number as its written text, and where each value lies in the text, so
// that a file written back (whole, or with one member edited in its own text)
// changes only what the page meant to change.

/** Where a value lies in the text it was read from. */
export interface JsonSpan {
  start: number;
  end: number;
}

/** A value; one read from a text also says where it lies (`at`) and, for an object, where each member's name begins. */
export type JsonNode = { at?: JsonSpan } & (
  | { type: "null" }
  | { type: "bool"; value: boolean }
  | { type: "number"; lexeme: string }
  | { type: "string"; value: string }
  | { type: "array"; items: JsonNode[] }
  | { type: "object"; members: [string, JsonNode][]; keysAt?: number[] }
);

export class JsonSyntaxError extends Error {}

const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;

export function parseJsonDocument(text: string): JsonNode {
  let i = 0;
  const ws = () => {
    while (i < text.length && " \t\n\r".includes(text[i])) i++;
  };
  const fail = (what: string): never => {
    throw new JsonSyntaxError(`${what} at offset ${i}`);
  };
  const str = (): string => {
    const end = findStringEnd(text, i);
    if (end < 0) fail("unterminated string");
    const value = JSON.parse(text.slice(i, end + 1)) as string;
    i = end + 1;
    return value;
  };
  const value = (): JsonNode => {
    ws();
    const start = i;
    const node = bare();
    node.at = { start, end: i };
    return node;
  };
  const bare = (): JsonNode => {
    const c = text[i];
    if (c === "{") {
      i++;
      const members: [string, JsonNode][] = [];
      const keysAt: number[] = [];
      ws();
      if (text[i] === "}") return (i++, { type: "object", members, keysAt });
      for (;;) {
        ws();
        if (text[i] !== '"') fail("expected a member name");
        keysAt.push(i);
        const key = str();
        ws();
        if (text[i++] !== ":") fail("expected ':'");
        members.push([key, value()]);
        ws();
        if (text[i] === ",") i++;
        else if (text[i] === "}") return (i++, { type: "object", members, keysAt });
        else fail("expected ',' or '}'");
      }
    }
    if (c === "[") {
      i++;
      const items: JsonNode[] = [];
      ws();
      if (text[i] === "]") return (i++, { type: "array", items });
      for (;;) {
        items.push(value());
        ws();
        if (text[i] === ",") i++;
        else if (text[i] === "]") return (i++, { type: "array", items });
        else fail("expected ',' or ']'");
      }
    }
    if (c === '"') return { type: "string", value: str() };
    NUMBER.lastIndex = i;
    const number = NUMBER.exec(text);
    if (number) return ((i += number[0].length), { type: "number", lexeme: number[0] });
    if (text.startsWith("true", i)) return ((i += 4), { type: "bool", value: true });
    if (text.startsWith("false", i)) return ((i += 5), { type: "bool", value: false });
    if (text.startsWith("null", i)) return ((i += 4), { type: "null" });
    return fail("unexpected character");
  };
  const root = value();
  ws();
  if (i !== text.length) fail("trailing characters");
  return root;
}

function findStringEnd(text: string, start: number): number {
  for (let i = start + 1; i < text.length; i++) {
    if (text[i] === "\\") i++;
    else if (text[i] === '"') return i;
  }
  return -1;
}

/** Indented by two spaces with a final line feed, as the project's files are written. */
export function writeJsonDocument(node: JsonNode): string {
  const out = (n: JsonNode, indent: string): string => {
    switch (n.type) {
      case "null":
        return "null";
      case "bool":
        return String(n.value);
      case "number":
        return n.lexeme;
      case "string":
        return JSON.stringify(n.value);
      case "array": {
        if (n.items.length === 0) return "[]";
        const inner = indent + "  ";
        return `[\n${n.items.map((item) => inner + out(item, inner)).join(",\n")}\n${indent}]`;
      }
      case "object": {
        if (n.members.length === 0) return "{}";
        const inner = indent + "  ";
        return `{\n${n.members.map(([k, v]) => `${inner}${JSON.stringify(k)}: ${out(v, inner)}`).join(",\n")}\n${indent}}`;
      }
    }
  };
  return out(node, "") + "\n";
}

/** A node from a plain value the page built (numbers written as JavaScript prints them). */
export function nodeOf(value: unknown): JsonNode {
  if (value === null || value === undefined) return { type: "null" };
  if (typeof value === "boolean") return { type: "bool", value };
  if (typeof value === "number") return { type: "number", lexeme: Number.isFinite(value) ? String(value) : "null" };
  if (typeof value === "string") return { type: "string", value };
  if (Array.isArray(value)) return { type: "array", items: value.map(nodeOf) };
  return {
    type: "object",
    members: Object.entries(value as Record<string, unknown>)
      .filter(([, v]) => v !== undefined)
      .map(([k, v]) => [k, nodeOf(v)]),
  };
}

export function memberOf(node: JsonNode | undefined, key: string): JsonNode | undefined {
  return node?.type === "object" ? node.members.find(([k]) => k === key)?.[1] : undefined;
}

export function textOf(node: JsonNode | undefined): string | undefined {
  return node?.type === "string" ? node.value : undefined;
}

/** Sets a member, keeping an existing member's place and appending a new one. */
export function setMember(node: Extract<JsonNode, { type: "object" }>, key: string, value: JsonNode): void {
  const existing = node.members.find(([k]) => k === key);
  if (existing) existing[1] = value;
  else node.members.push([key, value]);
}

/**
 * A stored document whose `key` member is a list or absent: the root object and
 * the list's items (an empty document when nothing is stored). Null when the
 * text is no such document, so that it is never written over.
 */
export function parseListDocument(
  stored: string | null,
  key: string,
): { root: Extract<JsonNode, { type: "object" }>; items: JsonNode[] } | null {
  if (stored === null) return { root: { type: "object", members: [] }, items: [] };
  let root: JsonNode;
  try {
    root = parseJsonDocument(stored);
  } catch {
    return null;
  }
  if (root.type !== "object") return null;
  const list = memberOf(root, key);
  if (list !== undefined && list.type !== "array") return null;
  return { root, items: list?.items ?? [] };
}
