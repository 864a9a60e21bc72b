import { describe, expect, it } from "vitest";
import type { DramaAssetModel, DramaCharacter, DramaWardrobe } from "../assetModel";
import { changedVisibility } from "./assetGraph";
import { defaultVisibility, layoutAssets } from "./assetLayout";

const character = (name: string) => ({ id: `character:${name}`, name, lookupNames: [name] }) as DramaCharacter;
const wardrobe = (name: string, characterName: string) =>
  ({ id: `wardrobe:${name}`, kind: "wardrobes", name, characterName, lookupNames: [name] }) as DramaWardrobe;
const scene = (name: string) =>
  ({ id: `scene:${name}`, kind: "scenes", name, lookupNames: [name] }) as DramaAssetModel["scenes"][number];

const model = (over: Partial<DramaAssetModel>): DramaAssetModel => ({
  characters: [],
  scenes: [],
  props: [],
  wardrobes: [],
  ...over,
});
const all = (m: DramaAssetModel) => ({
  characters: new Set(m.characters.map((c) => c.id)),
  scenes: new Set(m.scenes.map((s) => s.id)),
  props: new Set(m.props.map((p) => p.id)),
  wardrobes: new Set(m.wardrobes.map((w) => w.id)),
});

describe("drama asset layout", () => {
  it("puts seven characters on two rows and moves the scenes down", () => {
    const m = model({ characters: "ABCDEFG".split("").map(character), scenes: [scene("街")] });
    const layout = layoutAssets(m, all(m));
    expect(layout.characters.map((p) => [p.x, p.y]).slice(4)).toEqual([
      [5376, 320],
      [0, 760],
      [1344, 760],
    ]);
    expect(layout.scenes[0].y).toBe(1200);
  });

  it("gives a wardrobe of a hidden character the next free slot", () => {
    const m = model({
      characters: "ABCDE".split("").map(character),
      wardrobes: [
        wardrobe("w1", "Z"),
        wardrobe("w2", "B"),
        wardrobe("w3", "B"),
        wardrobe("w4", "B"),
        wardrobe("w5", "B"),
      ],
    });
    const layout = layoutAssets(m, all(m));
    expect(layout.wardrobes.map((p) => [p.item.name, p.x, p.y])).toEqual([
      ["w1", 0, 0],
      ["w2", 1344, 0],
      ["w3", 1722, 0],
      ["w4", 2100, 0],
      ["w5", 1344, 258],
    ]);
  });

  it("shows the characters of the first wardrobes first by default", () => {
    const m = model({
      characters: "ABCDEFG".split("").map(character),
      wardrobes: [wardrobe("w1", "G"), wardrobe("w2", "Q"), wardrobe("w3", "A")],
    });
    const shown = defaultVisibility(m);
    expect(shown.characters).toEqual(["A", "G", "B", "C", "D"].map((n) => `character:${n}`));
    expect(shown.wardrobes).toEqual(["wardrobe:w1", "wardrobe:w3"]);
  });
});

describe("showing assets from the navigator", () => {
  const coat = (id: string, characterName: string) => ({ ...wardrobe(id, characterName), id });
  it("shows a wardrobe's character with it, and leaves the others as they were", () => {
    const model = {
      characters: [character("李雷"), character("韩梅")],
      scenes: [],
      props: [],
      wardrobes: [coat("w1", "李雷"), coat("w2", "无名")],
    };
    const none = { characters: [], scenes: [], props: [], wardrobes: [] };
    expect(changedVisibility(model, none, "wardrobes", ["w1"]).characters).toEqual(["character:李雷"]);
    expect(changedVisibility(model, none, "wardrobes", ["w2"]).characters).toEqual([]);
    // Hiding a wardrobe keeps its character.
    const shown = { ...none, characters: ["character:李雷"], wardrobes: ["w1"] };
    expect(changedVisibility(model, shown, "wardrobes", []).characters).toEqual(["character:李雷"]);
  });
});
