import { describe, expect, it } from "vitest";
import { clampSidebarWidth, initialSidebarWidth, sidebarAutoCollapses, sidebarWidthForKey } from "./layoutMath";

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
