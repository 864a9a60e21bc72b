// JSON text as the inspector colours it, one line at a time.

export type JsonTokenKind = "key" | "string" | "number" | "boolean" | "plain" | "punctuation";
export interface JsonToken {
  kind: JsonTokenKind;
  text: string;
}

const LINE_TOKEN =
  /("(?:[^"\\]|\\.)*"?)(\s*:)?|(-?\d+(?:\.\d+)?(?:[eE][+-]?\d+)?)|\b(true|false)\b|\b(null)\b|([{}[\]:,])|(\s+|[^"\s{}[\]:,\d-]+|.)/gy;

/** The coloured pieces of one line: keys, strings, numbers, true/false, and the rest. */
export function tokenizeJsonLine(line: string): JsonToken[] {
  const tokens: JsonToken[] = [];
  const push = (kind: JsonTokenKind, text: string) => {
    const last = tokens[tokens.length - 1];
    if (last && last.kind === kind && (kind === "plain" || kind === "punctuation")) last.text += text;
    else tokens.push({ kind, text });
  };
  LINE_TOKEN.lastIndex = 0;
  let m: RegExpExecArray | null;
  while (LINE_TOKEN.lastIndex < line.length && (m = LINE_TOKEN.exec(line))) {
    if (m[1] !== undefined) {
      push(m[2] !== undefined ? "key" : "string", m[1]);
      if (m[2] !== undefined) push("punctuation", m[2]);
    } else if (m[3] !== undefined) push("number", m[3]);
    else if (m[4] !== undefined) push("boolean", m[4]);
    else if (m[5] !== undefined || m[6] !== undefined) push("punctuation", m[5] ?? m[6]);
    else push("plain", m[7]);
  }
  return tokens;
}
