import { describe, expect, it } from "vitest";
import { episodeIdsOf, redrawSegmentKeyOf, redrawSegmentLabel, segmentIdsOf } from "./segmentKeys";

describe("redraw segment keys", () => {
  it.each([
    ["GU2.mp4", "结果/视频片段/EP03/GU2.mp4", "EP03-GU02"],
    ["unit_7", "", "U07"],
    ["group-05", "转绘方案/EP1/plan.json", "EP01-GROUP05"],
    ["片段3", "", "SEG03"],
    ["segment_12.mp4", "", "SEG12"],
    ["opening.mp4", "", ""],
  ])("%s in %s -> %s", (name, path, key) => {
    expect(redrawSegmentKeyOf(name, path)).toBe(key);
  });

  it("drops the episode code from labels in an episode view", () => {
    expect(redrawSegmentLabel("EP03-GU02", true)).toBe("GU02");
    expect(redrawSegmentLabel("EP03-GU02", false)).toBe("EP03-GU02");
    expect(redrawSegmentLabel("", true)).toBe("SEG");
  });

  it.each([
    ["EP3 U2", ["EP03-SEG02"]],
    ["EP03-SEG02、GU 4；片段5", ["EP03-SEG02", "SEG04", "SEG05"]],
    [
      [3, "7"],
      ["SEG03", "SEG07"],
    ],
    ["0:12-0:20", ["0:12-0:20"]],
    ["EP2 12-18", ["EP2 12-18"]],
    ["opening", []],
  ])("segmentIdsOf(%j)", (value, ids) => {
    expect(segmentIdsOf(value)).toEqual(ids);
  });

  it("reads episode codes in every spelling", () => {
    expect(episodeIdsOf("第3集, 第12话 | EP 4 / ep03")).toEqual(["EP03", "EP12", "EP04"]);
  });
});
