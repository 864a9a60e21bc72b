// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from "vitest";
import { episodePageTarget, scrollEnds } from "./EpisodeOptionScroller";
import { resizedMedia } from "./mediaResize";
import { filterVisibilityItems } from "./VisibilityPicker";
import {
  groupVisibilityKey,
  itemVisibilityKey,
  readGroupVisibility,
  readItemVisibility,
  readStoredViewport,
  writeStoredViewport,
} from "./viewStore";
import { nextZoomStep, previousZoomStep } from "./zoom";

describe("zoom steps", () => {
  it.each([
    [0.6, 0.67, 0.5],
    [0.1, 0.25, 0.1],
    [2, 2, 1.5],
    [0.5, 0.67, 0.25],
  ])("from %s: in %s, out %s", (zoom, up, down) => {
    expect(nextZoomStep(zoom)).toBe(up);
    expect(previousZoomStep(zoom)).toBe(down);
  });
});

describe("stored canvas views", () => {
  beforeEach(() => localStorage.clear());

  it("keeps the viewport corner, also left of the origin, and ignores values of the wrong shape", () => {
    writeStoredViewport("v", { x: -120, y: 30 });
    expect(readStoredViewport("v")).toEqual({ left: 120, top: -30 });
    for (const text of ['{"left":1,"top":"2"}', "nope", "[1,2]", '{"left":null,"top":1}']) {
      localStorage.setItem("v", text);
      expect(readStoredViewport("v")).toBeNull();
    }
  });

  it("restores only existing ids, once each", () => {
    const known = new Set(["g1", "g2"]);
    localStorage.setItem("g", JSON.stringify({ visible: ["g1", "g1", 3, "gone"] }));
    expect(readGroupVisibility("g", known)).toEqual(["g1"]);
    localStorage.setItem("g", JSON.stringify(["g2"]));
    expect(readGroupVisibility("g", known)).toEqual(["g2"]);
    localStorage.setItem("g", JSON.stringify({ visible: "g1" }));
    expect(readGroupVisibility("g", known)).toBeNull();
    const none = new Set<string>();
    localStorage.setItem("i", JSON.stringify({ visible: { characters: ["c", "c"], scenes: [] } }));
    expect(readItemVisibility("i", { characters: new Set(["c"]), scenes: none, props: none, wardrobes: none })).toEqual(
      {
        characters: ["c"],
        scenes: [],
        props: [],
        wardrobes: [],
      },
    );
  });

  // Earlier versions stored under these names: a changed name would forget what the user chose.
  it.each([
    [itemVisibilityKey({ id: "p1", path: "/w/p" }, "drama-assets"), "assetItemVisibility.v1:p1:drama-assets"],
    [itemVisibilityKey({ id: "", path: "/w/p" }, "drama-assets"), "assetItemVisibility.v1:/w/p:drama-assets"],
    [itemVisibilityKey("p1", "redraw-assets-v2"), "assetItemVisibility.v1:p1:redraw-assets-v2"],
    [groupVisibilityKey({ id: "p1", path: "/w/p" }, "episode:2"), "episodeGroupVisibility.v1:p1:episode:2"],
    [groupVisibilityKey("p1", "redraw-episode:2"), "episodeGroupVisibility.v1:p1:redraw-episode:2"],
  ])("stores shown items under %s", (key, name) => {
    expect(key).toBe(`mirevak.skillCanvas.${name}`);
  });
});

describe("media resize", () => {
  const origin = { width: 336, height: 220 };
  it.each([
    ["within the threshold", "southeast", 2, -2, 1, null],
    ["east only", "east", 3, 50, 1, { width: 339, height: 220 }],
    ["scaled by zoom", "southeast", 100, 100, 0.5, { width: 536, height: 420 }],
    ["clamped", "southeast", -1000, 5000, 1, { width: 104, height: 620 }],
  ] as const)("%s", (_name, edge, dx, dy, scale, expected) => {
    expect(resizedMedia(origin, edge, dx, dy, scale)).toEqual(expected);
  });
});

describe("visibility picker search", () => {
  const items = [
    { id: "a", label: "李雷", meta: "EP01", searchText: "李雷\n校服\nEP01" },
    { id: "b", label: "Street", meta: "legacy" },
    { id: "c", label: "Han Mei" },
  ];
  it.each([
    ["", ["a", "b", "c"]],
    ["  ", ["a", "b", "c"]],
    ["校服", ["a"]],
    ["STREET", ["b"]],
    ["legacy", ["b"]],
    ["ep01", ["a"]],
    ["nobody", []],
    // Ids are the canvas's own, never what the user sees.
    ["b", []],
  ])("%j lists %j", (query, ids) => {
    expect(filterVisibilityItems(items, query).map((item) => item.id)).toEqual(ids);
  });
});

describe("episode list paging", () => {
  // Options 30 px apart; a 200 px list of 1,000 px.
  const tops = Array.from({ length: 34 }, (_, i) => i * 30);
  const box = (top: number) => ({ top, height: 200, scrollHeight: 1000 });
  it.each([
    ["down from the top snaps to the next option at or after one page", 0, true, false, 180],
    ["the compact list snaps the same way", 0, true, true, 180],
    ["down near the end stops at the end", 760, true, false, 800],
    ["up snaps to the last option at or before the target", 500, false, false, 330],
    ["up near the top stops at the top", 50, false, false, 0],
  ])("%s", (_, top, down, compact, expected) => {
    expect(episodePageTarget(box(top), tops, down, compact)).toBe(expected);
  });

  it("pages by at least 64 px in a short list", () => {
    expect(episodePageTarget({ top: 0, height: 50, scrollHeight: 1000 }, [], true, false)).toBe(64);
  });

  it.each([
    [0, { up: false, down: true }],
    [1, { up: false, down: true }],
    [2, { up: true, down: true }],
    [799, { up: true, down: false }],
  ])("at %s px the buttons are %j", (top, ends) => {
    expect(scrollEnds(box(top))).toEqual(ends);
  });
});

describe("group navigator search", () => {
  const items = [
    { id: "EP01:GROUP01", label: "GROUP01", searchText: "雨夜 街头" },
    { id: "EP01:GROUP02", label: "GROUP02", searchText: "Office" },
  ];
  it.each([
    ["  ", ["EP01:GROUP01", "EP01:GROUP02"]],
    ["group02", ["EP01:GROUP02"]],
    ["office ", ["EP01:GROUP02"]],
    ["街头", ["EP01:GROUP01"]],
    ["GROUP09", []],
    ["EP01:", []],
  ])("%j finds %j", (query, ids) => {
    expect(filterVisibilityItems(items, query).map((item) => item.id)).toEqual(ids);
  });
});
