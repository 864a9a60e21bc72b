import { describe, expect, it } from "vitest";
import { choosePlaceholder, placeholderCandidates, placeholderScope } from "./promptPlaceholder";

describe("composer placeholder", () => {
  it.each([
    [["  ", "Type A"], ["L1"], "one", ["Type A"]],
    [[" "], ["", "L1", "L2", 3], "one", ["L1", "L2"]],
    [[], "not a list", "one", ["one"]],
  ])("candidates of %j, %j, %s", (options, list, single, expected) => {
    expect(placeholderCandidates(options, list, single)).toEqual(expected);
  });

  it("scopes by language and project type", () => {
    expect(placeholderScope("en", "p:new:start:drama_gen")).toBe("en:p:new:start:drama_gen");
    expect(placeholderScope(undefined, "")).toBe("default:default");
  });

  it.each([
    ["a single text", ["A"], null, "A"],
    ["the one after the last shown", ["A", "B", "C"], "B", "C"],
    ["wrapping after the last", ["A", "B", "C"], "C", "A"],
    ["a random one when the stored text is not offered", ["A", "B", "C"], "gone", "B"],
  ])("takes %s", (_, candidates, stored, expected) => {
    expect(choosePlaceholder(candidates, "s", { memory: new Map(), stored, random: () => 0.5 })).toBe(expected);
  });

  it("keeps this page's choice while it is offered, so two starts show two texts", () => {
    const firstStart = new Map<string, string>();
    const first = choosePlaceholder(["A", "B"], "s", { memory: firstStart, stored: null, random: () => 0 });
    expect(choosePlaceholder(["A", "B"], "s", { memory: firstStart, stored: "B", random: () => 0.9 })).toBe(first);
    const second = choosePlaceholder(["A", "B"], "s", { memory: new Map(), stored: first });
    expect(second).not.toBe(first);
    expect(choosePlaceholder(["C", "D"], "s", { memory: firstStart, stored: null, random: () => 0.9 })).toBe("D");
  });
});
