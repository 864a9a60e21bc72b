import { describe, expect, it } from "vitest";
import { dropLandsOnComposer, freshDropPaths, readNativeDrop, type ComposerPlace } from "./nativeDrops";

describe("files dropped from the desktop", () => {
  it("reads the paths and the position of a drop event, and nothing else", () => {
    expect(readNativeDrop({ paths: ["/a.png", " ", 3, "/b c.md"], position: { x: 20, y: 40 } })).toEqual({
      paths: ["/a.png", "/b c.md"],
      position: { x: 20, y: 40 },
    });
    expect(readNativeDrop({ paths: ["/a"], position: { x: "1", y: 2 } })).toEqual({ paths: ["/a"], position: null });
    expect(readNativeDrop({ paths: ["/a"] })?.position).toBeNull();
    for (const bad of [null, "paths", { paths: "/a" }]) expect(readNativeDrop(bad)).toBeNull();
  });

  const away: ComposerPlace = {
    focused: false,
    hovered: false,
    rect: { left: 100, top: 500, right: 700, bottom: 620 },
  };
  it.each([
    ["inside the composer at ratio 1", { x: 150, y: 510 }, 1, away, true],
    ["inside it once divided by the pixel ratio", { x: 300, y: 1100 }, 2, away, true],
    ["beside it in device pixels that would be inside in CSS pixels", { x: 150, y: 510 }, 0.5, away, false],
    ["above it", { x: 150, y: 100 }, 1, away, false],
    ["anywhere while it has focus", { x: 0, y: 0 }, 1, { ...away, focused: true }, true],
    ["anywhere while the pointer is on it", { x: 0, y: 0 }, 1, { ...away, hovered: true }, true],
    ["without a known place", null, 1, away, false],
    ["without a composer on screen", { x: 150, y: 510 }, 1, { focused: false, hovered: false, rect: null }, false],
  ])("a drop %s counts: %s", (_, position, ratio, composer, counts) => {
    expect(dropLandsOnComposer({ paths: ["/a"], position }, composer, ratio)).toBe(counts);
  });

  it("takes each file once, and none that is already on its way in", () => {
    expect(freshDropPaths(["/a/x.png", "/a/x.png", "/a/X.png", "/a/y.png"], new Set(["/a/y.png"]))).toEqual([
      "/a/x.png",
      "/a/X.png",
    ]);
    expect(freshDropPaths(["C:\\Film\\x.png", "c:/film/X.PNG"], new Set())).toEqual(["C:\\Film\\x.png"]);
  });
});
