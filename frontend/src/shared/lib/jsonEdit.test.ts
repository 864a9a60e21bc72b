import { describe, expect, it } from "vitest";
import { formatJsonFile, setJsonMember, setJsonMembers } from "./jsonEdit";

describe("setJsonMember", () => {
  it.each([
    {
      name: "replaces a value and keeps number lexemes and order elsewhere",
      text: '{\n  "b": 1.0,\n  "a": "old",\n  "id": 12345678901234567890\n}\n',
      key: "a",
      value: "new",
      out: '{\n  "b": 1.0,\n  "a": "new",\n  "id": 12345678901234567890\n}\n',
    },
    {
      name: "indents a nested replacement at the member's depth",
      text: '{\n  "p": null,\n  "z": 2e3\n}',
      key: "p",
      value: { x: [1] },
      out: '{\n  "p": {\n    "x": [\n      1\n    ]\n  },\n  "z": 2e3\n}',
    },
    {
      name: "appends a missing member at the end",
      text: '{\n  "a": 1.50\n}\n',
      key: "b",
      value: null,
      out: '{\n  "a": 1.50,\n  "b": null\n}\n',
    },
    {
      name: "appends to an empty object",
      text: "{}",
      key: "k",
      value: "v",
      out: '{\n  "k": "v"\n}',
    },
    {
      name: "keeps a four-space file four-space, nested values too",
      text: '{\n    "a": 1,\n    "refs": []\n}\n',
      key: "refs",
      value: [{ path: "x.png" }],
      out: '{\n    "a": 1,\n    "refs": [\n        {\n            "path": "x.png"\n        }\n    ]\n}\n',
    },
    {
      name: "adds to an empty object with the file's own step",
      text: '{\n    "g": {}\n}',
      key: "refs",
      value: [1],
      path: ["g"],
      out: '{\n    "g": {\n        "refs": [\n            1\n        ]\n    }\n}',
    },
    {
      name: "replaces a value of a compact entry on its line",
      text: '{\n  "groups": [\n    {"id": 1, "refs": [], "n": 12345678901234567890}\n  ]\n}',
      key: "refs",
      value: [{ path: "x.png" }],
      path: ["groups", 0],
      out: '{\n  "groups": [\n    {"id": 1, "refs": [{"path":"x.png"}], "n": 12345678901234567890}\n  ]\n}',
    },
    {
      name: "appends on one line to a compact object",
      text: '{"a":1.0}',
      key: "b",
      value: [1],
      out: '{"a":1.0, "b": [1]}',
    },
    {
      name: "does not confuse a nested member or a string holding braces with the root member",
      text: '{"n": {"k": 1}, "s": "}\\"k\\": 2", "k": 3}',
      key: "k",
      value: 4,
      out: '{"n": {"k": 1}, "s": "}\\"k\\": 2", "k": 4}',
    },
  ])("$name", ({ text, key, value, out, ...rest }) => {
    const path = "path" in rest ? (rest.path as (string | number)[]) : [];
    const result = setJsonMember(text, key, value, path);
    expect(result).toEqual({ ok: true, text: out });
    expect(() => JSON.parse(out)).not.toThrow();
  });

  it.each([
    ["not JSON", '{"a": }'],
    ["trailing text", '{"a": 1} x'],
    ["a list root", "[1]"],
    ["a text root", '"x"'],
  ])("fails on %s and returns no text", (_name, text) => {
    const result = setJsonMember(text, "a", 1);
    expect(result.ok).toBe(false);
  });

  it("applies several edits in order", () => {
    expect(
      setJsonMembers('{"a": 1.0, "b": 2}', [
        ["b", 3],
        ["c", true],
        ["a", 0],
      ]),
    ).toEqual({
      ok: true,
      text: '{"a": 0, "b": 3, "c": true}',
    });
  });

  it("edits the object at a path and leaves the rest of the text as it was", () => {
    const text = '{\n  "10": {"id": 12345678901234567890},\n  "2": [\n    {\n      "a": 1.0\n    },\n    {}\n  ]\n}\n';
    expect(
      setJsonMembers(
        text,
        [
          ["b", [1]],
          ["a", 2],
        ],
        ["2", 0],
      ),
    ).toEqual({
      ok: true,
      text: '{\n  "10": {"id": 12345678901234567890},\n  "2": [\n    {\n      "a": 2,\n      "b": [\n        1\n      ]\n    },\n    {}\n  ]\n}\n',
    });
    expect(setJsonMember(text, "a", 1, ["2", 5]).ok).toBe(false);
    expect(setJsonMember(text, "a", 1, ["10", "id"]).ok).toBe(false);
  });
});

describe("formatJsonFile", () => {
  it.each([
    '{"a":1,"b":[],"c":{},"d":[1,{"e":"x, y: {z}"}],"f":"q\\"uote"}',
    '  [ true , null ,\n\t"x" ]  ',
    '{\n    "deep": {"list": [[], [{}]]}\n}\n',
  ])("lays out %j as the standard two-space form with a final line feed", (text) => {
    expect(formatJsonFile(text)).toBe(`${JSON.stringify(JSON.parse(text), null, 2)}\n`);
  });

  it("keeps number lexemes as written", () => {
    expect(formatJsonFile('{"budget":1.50,"id":12345678901234567890}')).toBe(
      '{\n  "budget": 1.50,\n  "id": 12345678901234567890\n}\n',
    );
  });

  it("keeps the file's byte-order mark and line ends", () => {
    expect(formatJsonFile('\uFEFF{"a":[1]}\r\n')).toBe('\uFEFF{\r\n  "a": [\r\n    1\r\n  ]\r\n}\r\n');
  });

  it.each(['{"a":"open', '{"a":1,}', "", "[1 2]"])("gives text that is not JSON back as it is: %j", (text) => {
    expect(formatJsonFile(text)).toBe(text);
  });
});
