// JSON laid out in two-space indentation by re-indenting the tokens the text
// already has: key order, duplicate keys and number lexemes such as 1.0
// or ids beyond 2^53 stay exactly as written, which a parse-and-serialise
// round trip would not keep.

// eslint-disable-next-line no-control-regex -- JSON strings may not hold raw control characters
const STRING = /"(?:[^"\\\u0000-\u001f]|\\(?:["\\/bfnrt]|u[0-9a-fA-F]{4}))*"/y;
const NUMBER = /-?(?:0|[1-9]\d*)(?:\.\d+)?(?:[eE][+-]?\d+)?/y;
const LITERAL = /true|false|null/y;

function isSpace(code: number) {
  return code === 0x20 || code === 0x0a || code === 0x0d || code === 0x09;
}

/**
 * The text with two-space indentation, or null when it is not one JSON
 * value. Nesting is tracked with a stack, so deep documents cannot overflow.
 */
export function reindentJson(text: string): string | null {
  const out: string[] = [];
  const stack: ("{" | "[")[] = [];
  // What the grammar allows next: a value, a key (or "}"), ":" or "," / closer.
  let expect: "value" | "firstValue" | "key" | "firstKey" | "colon" | "after" = "value";
  let pos = 0;
  const indent = () => "\n" + "  ".repeat(stack.length);
  const sticky = (re: RegExp) => {
    re.lastIndex = pos;
    const m = re.exec(text);
    return m ? m[0] : null;
  };
  for (;;) {
    while (pos < text.length && isSpace(text.charCodeAt(pos))) pos++;
    if (pos >= text.length) break;
    const ch = text[pos];
    if (expect === "colon") {
      if (ch !== ":") return null;
      out.push(": ");
      pos++;
      expect = "value";
      continue;
    }
    if (expect === "after") {
      const top = stack[stack.length - 1];
      if (top === undefined) return null;
      if (ch === ",") {
        out.push("," + indent());
        pos++;
        expect = top === "{" ? "key" : "value";
        continue;
      }
      if (ch !== (top === "{" ? "}" : "]")) return null;
      stack.pop();
      out.push(indent() + ch);
      pos++;
      expect = "after";
      continue;
    }
    if ((expect === "firstKey" && ch === "}") || (expect === "firstValue" && ch === "]")) {
      stack.pop();
      out.push(ch);
      pos++;
      expect = "after";
      continue;
    }
    if (expect === "key" || expect === "firstKey") {
      const key = ch === '"' ? sticky(STRING) : null;
      if (key === null) return null;
      if (expect === "firstKey") out.push(indent());
      out.push(key);
      pos += key.length;
      expect = "colon";
      continue;
    }
    // A value.
    if (expect === "firstValue") out.push(indent());
    if (ch === "{" || ch === "[") {
      stack.push(ch);
      out.push(ch);
      pos++;
      expect = ch === "{" ? "firstKey" : "firstValue";
      continue;
    }
    const token = ch === '"' ? sticky(STRING) : (sticky(NUMBER) ?? sticky(LITERAL));
    if (token === null) return null;
    out.push(token);
    pos += token.length;
    expect = "after";
  }
  if (stack.length > 0 || expect !== "after") return null;
  return out.join("");
}

/** Two-space indented JSON; text that is not JSON stays as it is, empty stays empty. */
export function formatJsonText(text: string): string {
  if (text === "") return "";
  return reindentJson(text) ?? text;
}
