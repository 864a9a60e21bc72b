import { describe, expect, it } from "vitest";
import { booleanText, definitionRecords, firstText, parseJsonOrNull, recordNames, textList } from "./tolerantJson";

describe("tolerant readers", () => {
  it("reads loosely typed values", () => {
    expect(parseJsonOrNull("  ")).toBeNull();
    expect(parseJsonOrNull("{oops")).toBeNull();
    expect(firstText({ a: "  ", b: ["x", 2, null], c: "later" }, ["a", "b", "c"])).toBe("x、2");
    expect(firstText({ a: false }, ["a"])).toBe("false");
    expect(textList("甲, 乙，丙、 ,丁")).toEqual(["甲", "乙", "丙", "丁"]);
  });

  it.each([
    ["yes", true],
    ["固定", true],
    [1, true],
    ["不固定", false],
    ["none", false],
    [0, false],
    ["maybe", undefined],
    [null, undefined],
  ])("booleanText(%s)", (value, expected) => {
    expect(booleanText(value)).toBe(expected);
  });

  it("lists a record's names primary first, aliases after, without duplicates", () => {
    expect(recordNames({ id: "c1", name: "李雷", characterName: "李雷", aliases: "小雷、Lei" })).toEqual([
      "李雷",
      "c1",
      "小雷",
      "Lei",
    ]);
  });
});

describe("definitionRecords", () => {
  it.each([
    ["an array", [{ name: "A" }, 3, { name: "B" }], "character", ["A", "B"]],
    [
      "an object of records under a container",
      { characters: { a: { name: "A" }, b: { name: "B" } } },
      "character",
      ["A", "B"],
    ],
    ["the first container of the kind", { meta: {}, scenes: [{ name: "街道" }] }, "scene", ["街道"]],
    ["a single named record", { name: "钥匙" }, "prop", ["钥匙"]],
    ["named members", { x: { name: "校服" }, y: 2 }, "wardrobe", ["校服"]],
    ["no records", { count: 2 }, "prop", []],
    ["a text", "x", "prop", []],
  ] as const)("reads %s", (_label, document, kind, names) => {
    expect(definitionRecords(document, kind).map((record) => record.name)).toEqual(names);
  });
});
