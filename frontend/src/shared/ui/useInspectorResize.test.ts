import { describe, expect, it } from "vitest";
import { clampInspectorPercent, inspectorPercentForKey } from "./useInspectorResize";

describe("inspector height", () => {
  it.each([
    ["ArrowUp", 83, 85],
    ["ArrowUp", 60, 65],
    ["ArrowDown", 32, 30],
    ["Home", 70, 30],
    ["End", 40, 85],
    ["Enter", 40, null],
  ])("%s at %d goes to %s", (key, current, next) => expect(inspectorPercentForKey(key, current)).toBe(next));

  it("rounds and clamps a dragged height", () => {
    expect([12, 47.6, 99].map(clampInspectorPercent)).toEqual([30, 48, 85]);
  });
});
