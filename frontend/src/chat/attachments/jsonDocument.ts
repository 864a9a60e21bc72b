// JSON for project files the page rewrites. `JSON.parse` moves integer-like
// keys to the front and rounds big integers; this reader keeps every member
// in its written place and every number as its written text, so a file
// written back changes only what the page meant to change.

export type JsonNode =
  | { type: "null" }
  | { type: "bool"; value: boolean }
  | { type: "number"; lexeme: string }
  | { type: "string"; value: string }
  | { type: "array"; items: JsonNode[] }
  | { type: "object"; members: [string, JsonNode][] };

export class JsonSyntaxError extends Error {}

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
    const c = text[i];
    if (c === "{") {
      i++;
      const members: [string, JsonNode][] = [];
      ws();
      if (text[i] === "}") return (i++, { type: "object", members });
      for (;;) {
        ws();
        if (text[i] !== '"') fail("expected a member name");
        const key = str();
        ws();
        if (text[i++] !== ":") fail("expected ':'");
        members.push([key, value()]);
        ws();
        if (text[i] === ",") i++;
        else if (text[i] === "}") return (i++, { type: "object", members });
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
    const number = /^-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/.exec(text.slice(i, i + 400));
    if (number) return ((i += number[0].length), { type: "number", lexeme: number[0] });
    for (const [word, node] of [
      ["true", { type: "bool", value: true }],
      ["false", { type: "bool", value: false }],
      ["null", { type: "null" }],
    ] as const)
      if (text.startsWith(word, i)) return ((i += word.length), node);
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
