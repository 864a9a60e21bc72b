import { describe, expect, it } from "vitest";
import { sceneKeysOf, wardrobeImageEntries, wardrobeImageScore } from "./wardrobeImages";
import type { WardrobeSummary } from "./wardrobes";

const wardrobe = (overrides: Partial<WardrobeSummary>): WardrobeSummary => ({
  id: "w",
  part: 3,
  characterName: "林小雨",
  fromScene: "",
  toScene: "",
  redesignReason: "",
  clothing: "",
  prompt: "",
  reuseExisting: false,
  reuseSource: "",
  sourcePath: "资产/换装/wardrobe_part3.json",
  imagePathHints: [],
  imageEntries: [],
  ...overrides,
});
const file = (path: string) => ({ path, name: path.split("/").pop()! });

describe("sceneKeysOf", () => {
  it.each<[string, number | null, string[]]>([
    ["EP1 SC3 and ep02-sc10", null, ["EP01_SC03", "EP02_SC10"]],
    ["SC04_林小雨.png", 3, ["EP03_SC04"]],
    ["EP03_SC01 SC05", 3, ["EP03_SC01", "EP03_SC05"]],
    ["EP02_SC01 SC05", 3, ["EP02_SC01"]],
    ["DESC04", 3, []],
  ])("%s in episode %s", (text, episode, keys) => {
    expect(sceneKeysOf(text, episode)).toEqual(keys);
  });
});

describe("wardrobeImageScore", () => {
  const reuse = wardrobe({
    reuseExisting: true,
    reuseSource: "EP01_SC03",
    fromScene: "EP03_SC01",
    toScene: "EP03_SC04",
  });
  it.each([
    [reuse, "资产/换装/EP01_SC03_林小雨.png", 4],
    [wardrobe({ reuseExisting: true, reuseSource: "EP01_SC03、EP01_SC04" }), "EP01_SC03_EP01_SC04.png", 5],
    [reuse, "资产/换装/EP03_SC01_EP03_SC04.png", 3],
    [reuse, "资产/换装/EP03_SC04.png", 2],
    [reuse, "资产/换装/EP05_SC01.png", -1],
    [reuse, "资产/换装/EP01_林小雨.png", 2],
    [reuse, "资产/换装/ep3_林小雨.png", 1],
    [reuse, "资产/换装/林小雨.png", -1],
    [wardrobe({ part: null }), "资产/换装/EP05_SC01.png", 0],
    [wardrobe({}), "资产/换装/林小雨.png", 0],
  ])("%#: %s scores %i", (w, path, score) => {
    expect(wardrobeImageScore(w, file(path))).toBe(score);
  });
});

describe("wardrobeImageEntries", () => {
  const files = [
    "资产/换装/EP03_林小雨.png",
    "资产/换装/EP01_SC03_林小雨.png",
    "资产/换装/EP09_SC01_林小雨.png",
    "资产/换装/history/EP01_SC03_林小雨.png",
    "资产/角色/林小雨.png",
    "资产/角色/多视图/林小雨.png",
    "资产/角色/阿杰.png",
  ].map(file);

  it("ranks the reused costume first and drops images of other scenes and history", () => {
    const w = wardrobe({ reuseExisting: true, reuseSource: "EP01_SC03", fromScene: "SC01" });
    expect(wardrobeImageEntries(w, files).map((e) => e.path)).toEqual([
      "资产/换装/EP01_SC03_林小雨.png",
      "资产/换装/EP03_林小雨.png",
    ]);
  });

  it("shows the character's own images for a default costume, turnaround first", () => {
    const w = wardrobe({ reuseExisting: true, reuseSource: "默认服装" });
    expect(wardrobeImageEntries(w, files).map((e) => [e.role, e.path])).toEqual([
      ["turnaround", "资产/角色/多视图/林小雨.png"],
      ["main", "资产/角色/林小雨.png"],
    ]);
  });
});
