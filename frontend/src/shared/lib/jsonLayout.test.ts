import { describe, expect, it } from "vitest";
import { formatJsonText } from "./jsonLayout";

describe("JSON formatting", () => {
  it("indents by two spaces and keeps key order, duplicate keys and number lexemes", () => {
    const text = '{"2":1.0,"1":[12345678901234567890,-0.5e+3,true,null],"a":{},"b":[],"2":"x\\"y"}';
    expect(formatJsonText(text)).toBe(
      [
        "{",
        '  "2": 1.0,',
        '  "1": [',
        "    12345678901234567890,",
        "    -0.5e+3,",
        "    true,",
        "    null",
        "  ],",
        '  "a": {},',
        '  "b": [],',
        '  "2": "x\\"y"',
        "}",
      ].join("\n"),
    );
  });

  it("agrees with the standard serialiser where that keeps everything", () => {
    const value = { name: "片段", list: [1, { deep: [false, "a b"] }], empty: {} };
    expect(formatJsonText(JSON.stringify(value))).toBe(JSON.stringify(value, null, 2));
  });

  it.each([["{"], ['{"a":1,}'], ["[1 2]"], ["{'a':1}"], ["1 2"], ["tru"], ['{"a"}']])(
    "leaves text that is not JSON as it is: %s",
    (text) => expect(formatJsonText(text)).toBe(text),
  );

  it("keeps empty text empty and handles very deep nesting", () => {
    expect(formatJsonText("")).toBe("");
    const deep = "[".repeat(2_000) + "]".repeat(2_000);
    expect(formatJsonText(deep).split("\n")).toHaveLength(2_000 * 2 - 1);
  });
});
