import { describe, expect, it } from "vitest";
import { fileEntries as entries } from "./testEntries";
import { matchSourceVideo } from "./sourceMatch";

describe("matchSourceVideo", () => {
  it.each([
    [
      "the episode number, not one that contains it",
      ["原视频/EP13.mp4", "原视频/EP03.mp4"],
      "合成/EP03/EP03.mp4",
      "原视频/EP03.mp4",
    ],
    ["the only source when the result has no number", ["原视频/opening.mp4"], "合成/final.mp4", "原视频/opening.mp4"],
    ["no source among two when the result has no number", ["原视频/a.mp4", "原视频/b.mp4"], "合成/final.mp4", null],
    [
      "a bare number as the best episode match",
      ["原视频/EP02.mp4", "uploads/2.mp4"],
      "成片/第二集.mp4",
      "uploads/2.mp4",
    ],
    [
      "the better placed of equal matches",
      ["clips/ep05.mp4", "原视频/ep05.mp4"],
      "合成/EP05/EP05.mp4",
      "原视频/ep05.mp4",
    ],
    [
      "a clip by its sequence number",
      ["原视频/clip 1.mp4", "原视频/clip 2.mp4"],
      "outputs/u2_redraw.mp4",
      "原视频/clip 2.mp4",
    ],
    [
      "no generated video as a source",
      ["视频片段/视频/EP01/GROUP01.mp4", "preview_ep01.mp4"],
      "合成/EP01/EP01.mp4",
      null,
    ],
  ])("finds %s", (_name, paths, result, expected) => {
    expect(matchSourceVideo(entries(...paths, result), result)?.path ?? null).toBe(expected);
  });
});
