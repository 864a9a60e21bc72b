import { describe, expect, it } from "vitest";
import { tokenizeJsonLine } from "./jsonText";

describe("JSON line colouring", () => {
  it("colours keys, strings, numbers, booleans and the rest", () => {
    expect(tokenizeJsonLine('  "key" : "va:l", -1.5e3, true, null}')).toEqual([
      { kind: "plain", text: "  " },
      { kind: "key", text: '"key"' },
      { kind: "punctuation", text: " :" },
      { kind: "plain", text: " " },
      { kind: "string", text: '"va:l"' },
      { kind: "punctuation", text: "," },
      { kind: "plain", text: " " },
      { kind: "number", text: "-1.5e3" },
      { kind: "punctuation", text: "," },
      { kind: "plain", text: " " },
      { kind: "boolean", text: "true" },
      { kind: "punctuation", text: "," },
      { kind: "plain", text: " " },
      { kind: "punctuation", text: "null}" },
    ]);
  });
});
