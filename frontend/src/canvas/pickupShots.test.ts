import { describe, expect, it } from "vitest";
import { pickupShotNameOf } from "./pickupShots";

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
