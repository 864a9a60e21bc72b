import { describe, expect, it } from "vitest";
import {
  isContiguousSelection,
  keptShotSelection,
  pickupShotNameOf,
  selectionSeconds,
  toggleShot,
} from "./pickupShots";

describe("pickup-shot file names", () => {
  it.each([
    ["补镜头/EP02/GROUP05_补镜头03.mp4", { groupNumber: 5, sequence: 3 }],
    ["pickup-shots/EP02/group12-pickup-shot0007.mov", { groupNumber: 12, sequence: 7 }],
    ["pickup-shots/EP02/GROUP1-pickup-2.mp4", { groupNumber: 1, sequence: 2 }],
    ["补镜头/EP02/GROUP05.mp4", null],
    ["补镜头/EP02/GROUP00_补镜头01.mp4", null],
    ["补镜头/EP02/GROUP05_补镜头03.mp4.json", null],
  ])("%s", (path, expected) => {
    expect(pickupShotNameOf(path)).toEqual(expected);
  });
});

describe("shot selection", () => {
  const order = ["S1", "S2", "S3", "S4"];
  it("toggles in group order and keeps what survives new shots", () => {
    expect(toggleShot(order, ["S3"], "S1")).toEqual(["S1", "S3"]);
    expect(toggleShot(order, ["S1", "S3"], "S3")).toEqual(["S1"]);
    expect(keptShotSelection(["S2", "S3"], ["S1", "S3"])).toEqual(["S3"]);
    expect(keptShotSelection(["S2", "S3"], ["S1"])).toEqual(["S2"]);
    expect(keptShotSelection([], ["S1"])).toEqual([]);
  });

  it.each([
    [["S2", "S3"], true],
    [["S1", "S3"], false],
    [["S4"], true],
    [["S1", "S9"], false],
  ])("%j is contiguous: %s", (selected, contiguous) => {
    expect(isContiguousSelection(order, selected)).toBe(contiguous);
  });

  it("counts each shot as at least one second", () => {
    expect(selectionSeconds([2.5, null, 0.4])).toBe(4.5);
  });
});
