import { describe, expect, it } from "vitest";
import type { RedrawAsset, RedrawAssetModel } from "./assetModel";
import { layoutRedrawAssets } from "./assetLayout";

const asset = (id: string) => ({ id }) as RedrawAsset;
const model = (sections: Partial<Record<keyof RedrawAssetModel, string[]>>): RedrawAssetModel => ({
  wardrobes: (sections.wardrobes ?? []).map(asset),
  characters: (sections.characters ?? []).map(asset),
  scenes: (sections.scenes ?? []).map(asset),
  props: (sections.props ?? []).map(asset),
});
const at = (layout: ReturnType<typeof layoutRedrawAssets>, id: string) => {
  const placed = layout.assets.find((a) => a.id === id)!;
  return [placed.x, placed.y, placed.height];
};

describe("redraw asset canvas layout", () => {
  it("puts a wardrobe above its character's column and an unlinked one in a column after the characters", () => {
    const m = model({ characters: ["c1", "c2", "c3"], wardrobes: ["w2", "wx"] });
    const layout = layoutRedrawAssets(m, m, new Map([["w2", "c2"]]));
    expect(at(layout, "w2")).toEqual([592, 0, 250]);
    expect(at(layout, "wx")).toEqual([3 * 592, 0, 250]);
    // One wardrobe row: the characters start below it.
    expect(at(layout, "c1")).toEqual([0, 250 + 140, 390]);
  });

  it("starts the props below the tallest scene as drawn, never closer than the minimum height", () => {
    const m = model({ characters: ["c"], scenes: ["s1", "s2"], props: ["p"] });
    const heights: Record<string, number> = { s1: 180, s2: 420, c: 300 };
    const layout = layoutRedrawAssets(m, m, new Map(), (id) => heights[id]);
    const scenesY = 238 + 470;
    expect(at(layout, "s2")).toEqual([592, scenesY, 420]);
    expect(at(layout, "s1")[2]).toBe(250);
    expect(at(layout, "c")[2]).toBe(390);
    expect(at(layout, "p")[1]).toBe(scenesY + 420 + 160);
    expect(at(layoutRedrawAssets(m, m, new Map()), "p")[1]).toBe(scenesY + 250 + 160);
  });
});
