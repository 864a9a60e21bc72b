import { expect, it } from "vitest";
import { shiftIntoWindow } from "./useKeepInWindow";

it.each([
  ["inside", { left: 20, right: 276 }, 0],
  ["past the right edge", { left: 245, right: 501 }, -109],
  ["past the left edge", { left: -30, right: 226 }, 38],
  ["wider than the window", { left: 100, right: 520 }, -92],
])("moves a popup %s into a 400 px window, 8 px from its edges", (_name, box, shift) => {
  expect(shiftIntoWindow(box, 400)).toBe(shift);
});
