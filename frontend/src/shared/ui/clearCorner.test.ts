import { describe, expect, it } from "vitest";
import { clearCornerOffset, type Box } from "./clearCorner";

const viewport = { width: 1280, height: 800 };
const size = { width: 356, height: 64 };
const preferred = { right: 24, bottom: 24 };
const box = (left: number, top: number, width: number, height: number): Box => ({
  left,
  top,
  right: left + width,
  bottom: top + height,
});

describe("clearCornerOffset", () => {
  it.each([
    ["nothing to keep clear", [], preferred],
    ["a control elsewhere", [box(0, 700, 200, 40)], preferred],
    // The composer's send button under the corner: the toast rises above the composer.
    ["the composer in the corner", [box(300, 640, 960, 140)], { right: 24, bottom: 168 }],
    // A tall panel (the prompt inspector) cannot be risen above: the layer goes left of it.
    ["a tall panel at the right", [box(880, 60, 390, 700)], { right: 408, bottom: 24 }],
    // A menu opened low: above it is the smaller move.
    ["a menu's last entries", [box(1000, 600, 200, 190)], { right: 24, bottom: 208 }],
    // Left of the panel lies the composer: up above the composer, still left of the panel.
    [
      "a panel and the composer beside it",
      [box(880, 60, 390, 700), box(300, 640, 560, 140)],
      { right: 408, bottom: 168 },
    ],
    // Nothing free inside the window: the corner after all.
    ["controls everywhere", [box(0, 0, 1280, 800)], preferred],
  ])("with %s", (_name, obstacles, expected) => {
    expect(clearCornerOffset({ viewport, size, preferred, obstacles })).toEqual(expected);
  });
});
