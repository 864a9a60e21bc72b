import { describe, expect, it } from "vitest";
import {
  clampSidebarWidth,
  initialPanelWidth,
  initialSidebarWidth,
  panelWidthForKey,
  sidebarAutoCollapses,
  sidebarWidthForKey,
  temporaryPanelWidth,
} from "./layoutMath";

describe("sidebar width", () => {
  it.each([
    ["0", 1280, 230],
    ["-20", 1280, 230],
    ["wide", 1280, 230],
    [null, 800, 176],
    ["300", 1280, 300],
    ["5000", 1280, 940],
  ])("stored %j in a %i-pixel window starts at %i", (stored, width, expected) => {
    expect(initialSidebarWidth(stored, width)).toBe(expected);
  });

  it("leaves room for the main content and a shown panel", () => {
    expect(clampSidebarWidth(900, 1200, false)).toBe(860);
    expect(clampSidebarWidth(900, 1200, true)).toBe(540);
    expect(clampSidebarWidth(10, 1200, true)).toBe(176);
  });

  it.each([
    ["ArrowLeft", 260],
    ["ArrowRight", 340],
    ["Home", 176],
    ["End", 860],
    ["a", 300],
  ])("key %s moves 300 to %i", (key, expected) => {
    expect(sidebarWidthForKey(key, 300, 1200, false)).toBe(expected);
  });
});

describe("sidebar auto-collapse", () => {
  it.each([
    [700, 240, true, true],
    [900, 240, true, false],
    [700, 240, false, false],
    [500, 176, false, true],
  ])("container %i, sidebar %i, panel %s: %s", (container, sidebar, panel, expected) => {
    expect(sidebarAutoCollapses(container, sidebar, panel)).toBe(expected);
  });
});

describe("workspace panel width", () => {
  const stored = { ratio: 0.4, cap: 520, initial: "stored" } as const;
  it.each([
    ["stored width", "600", stored, 600],
    ["nothing stored: 40 % of the window", null, stored, 512],
    ["a bad stored value", "-3", stored, 512],
    ["half the window, capped", null, { ...stored, ratio: 0.5 }, 520],
    ["half the window, no cap", null, { ...stored, ratio: 0.5, cap: null }, 640],
    ["widest, whatever is stored", "400", { ...stored, initial: "max" }, 700],
    ["stored beyond the room", "2000", stored, 700],
  ] as const)("%s", (_, value, options, expected) => {
    // A 1280-pixel window with a 240-pixel sidebar leaves at most 700 for the panel.
    expect(initialPanelWidth(value, options, 1280, 240)).toBe(expected);
  });

  it("takes a share of the room beside the sidebar, within the limits", () => {
    expect(temporaryPanelWidth(0.7, 1280, 0)).toBe(896);
    expect(temporaryPanelWidth(0.7, 1280, 240)).toBe(700);
    expect(temporaryPanelWidth(-1, 1280, 0)).toBe(320);
  });

  it.each([
    ["ArrowLeft", 440],
    ["ArrowRight", 360],
    ["Home", 320],
    ["End", 700],
    ["x", 400],
  ])("key %s moves 400 to %i", (key, expected) => {
    expect(panelWidthForKey(key, 400, 700)).toBe(expected);
  });
});
