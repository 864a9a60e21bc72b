import { describe, expect, it } from "vitest";
import type { EpisodeAsset } from "../../canvas/media";
import type { EpisodeGroup } from "./episodeModel";
import { buildEpisodeNodes, groupBounds, type EpisodeLayoutInput } from "./episodeLayout";
import { menuPlacement } from "./EpisodeMenus";

const asset = (name: string): EpisodeAsset => ({ id: name, kind: "character", name, detail: "" });
const group = (n: number, shots = 0): EpisodeGroup => ({
  id: `EP01:GROUP0${n}`,
  groupKey: `GROUP0${n}`,
  groupLabel: `GROUP0${n}`,
  groupNumber: n,
  durationSeconds: null,
  prompt: "p",
  promptUpdatedAt: null,
  references: [],
  shots: Array.from({ length: shots }, (_, i) => ({
    id: `S${i}`,
    label: `S${i}`,
    ordinal: i + 1,
    durationSeconds: null,
    payload: {},
  })),
  supplements: [],
  video: null,
});
const layout = (over: Partial<EpisodeLayoutInput>) =>
  buildEpisodeNodes({
    pool: [],
    visibleGroups: [],
    activeGroup: null,
    floating: [],
    loading: false,
    referencesOf: (g) => g.references,
    isNewer: () => false,
    texts: {
      referencedAssets: "Referenced",
      currentAssets: "Before",
      newerAssets: "After",
      noReferences: "None",
      noGroups: "No groups",
      loading: "Loading",
    },
    assetData: (a, options) => ({ name: a.name, ...options }),
    groupData: () => ({}),
    supplementData: () => ({}),
    ...over,
  });
const at = (nodes: ReturnType<typeof layout>["nodes"], id: string) => {
  const node = nodes.find((n) => n.id === id);
  return node ? { ...node.position, text: (node.data as { text?: string }).text } : null;
};

describe("episode canvas layout", () => {
  it("sets the assets that came after the prompt apart, under their own labels", () => {
    const pool = ["甲", "乙", "丙"].map((name) => ({ key: name, asset: asset(name), groups: [] }));
    const { nodes } = layout({ pool, isNewer: (a) => a.name === "丙" });
    expect(at(nodes, "episode-reference-current-label")).toEqual({ x: 0, y: 42, text: "Before (2)" });
    expect(at(nodes, "episode-reference-newer-label")).toEqual({ x: 888, y: 42, text: "After (1)" });
    expect(at(nodes, "episode-reference:乙")).toMatchObject({ x: 216, y: 92 });
    expect(at(nodes, "episode-reference:丙")).toMatchObject({ x: 888, y: 92 });
  });

  it("notes an empty pool and an empty group column", () => {
    const { nodes, startBounds } = layout({});
    expect(at(nodes, "episode-reference-empty")).toEqual({ x: 0, y: 72, text: "None" });
    expect(at(nodes, "episode-groups-empty")).toEqual({ x: 1486, y: 72, text: "No groups" });
    expect(at(nodes, "episode-reference-current-label")).toBeNull();
    expect(startBounds).toEqual({ x: 0, y: 0, width: 2436, height: 980 });
  });

  it("knows where each shown group is, for the view to move onto it", () => {
    const groups = [group(1, 6), group(2), group(3)];
    const result = layout({ visibleGroups: groups });
    // 6 shots make the first group 36 taller than the 500 of a short one.
    expect(groupBounds(result, groups[1])).toEqual({ x: 1486, y: 72 + 536 + 42, width: 352, height: 500 });
    expect(groupBounds(result, groups[2])).toEqual({ x: 1486, y: 72 + 536 + 42 + 500 + 42, width: 352, height: 500 });
    expect(groupBounds(result, group(9))).toBeNull();
  });
});

describe("right-click menus", () => {
  const area = { width: 1000, height: 600 };
  const menu = { width: 200, height: 240 };
  it.each([
    ["where it fits, at the pointer", { x: 100, y: 50 }, { left: 100, top: 50 }],
    ["at the bottom-right corner, moved back inside", { x: 995, y: 598 }, { left: 792, top: 352 }],
    ["past the left and top edges, at the margin", { x: -40, y: -5 }, { left: 8, top: 8 }],
  ])("opens %s", (_, point, expected) => {
    expect(menuPlacement(point, menu, area)).toEqual(expected);
  });
});
