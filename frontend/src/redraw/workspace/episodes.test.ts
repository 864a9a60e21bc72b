import { describe, expect, it } from "vitest";
import { fileEntries } from "./testEntries";
import { readRedrawPathContract } from "../model/pathContract";
import { mergeRedrawEpisodePlans } from "../canvas/model/episodeGroups";
import {
  buildRedrawEpisodes,
  defaultEpisodeNumber,
  episodeNavigationCounts,
  groupIdsOfPlan,
  isEpisodeComplete,
} from "./episodes";

const contract = readRedrawPathContract(null);
const entry = (path: string) => fileEntries(path)[0];
const plan = (episode: string, groups: unknown) => ({
  path: `视频片段/分组方案/${episode} 视频分组方案.json`,
  content: JSON.stringify(groups),
});

describe("buildRedrawEpisodes", () => {
  it("numbers source videos, files each stage, counts group videos and keeps pickup shots apart", () => {
    const entries = [
      "原视频/intro.mp4",
      "原视频/EP02.mp4",
      "目标分镜/storyboard-EP02.json",
      "视频片段/分组方案/EP02 视频分组方案.json",
      "视频片段/视频提示词/EP02 视频提示词.json",
      "视频片段/视频/EP02/GROUP03.mp4",
      "视频片段/视频/EP02/GROUP01.mp4",
      "补镜头/EP02/GROUP01_补镜头01.mp4",
      "补镜头/EP02/GROUP01_补镜头01.json",
    ].map(entry);
    const groups = { groups: [{ groupId: "GROUP01" }, { groupId: "GROUP02" }, { groupId: "GROUP03" }] };
    const episodes = buildRedrawEpisodes(entries, [plan("EP02", groups)], contract);

    expect(episodes.map((e) => [e.code, e.hasSourceVideo])).toEqual([
      ["EP01", true],
      ["EP02", true],
    ]);
    const ep2 = episodes[1];
    expect(ep2.groupProgress).toEqual({ generated: 2, total: 3 });
    expect(isEpisodeComplete(ep2)).toBe(false);
    expect(ep2.stages.videos.map((f) => f.name)).toEqual(["GROUP01.mp4", "GROUP03.mp4"]);
    expect(ep2.stages.storyboard).toHaveLength(1);
    expect(ep2.stages.merge).toEqual([]);
    expect(ep2.supplements.map((f) => f.name)).toEqual(["GROUP01_补镜头01.mp4"]);
  });

  it("treats a repeated source number as none and picks the first incomplete episode by default", () => {
    const entries = ["原视频/EP01.mp4", "原视频/EP01 copy.mp4", "视频片段/视频/EP01/GROUP01.mp4"].map(entry);
    const episodes = buildRedrawEpisodes(entries, [plan("EP01", [{ id: 1 }])], contract);
    expect(episodes.map((e) => e.number)).toEqual([1, 2]);
    expect(isEpisodeComplete(episodes[0])).toBe(true);
    expect(defaultEpisodeNumber(episodes)).toBe(2);
    expect(defaultEpisodeNumber([])).toBeNull();
  });
});

describe("the navigation summary", () => {
  const units = {
    units: [
      { unit_id: "GROUP01", shots: [{ id: "EP01_SC01" }] },
      { unit_id: "GROUP02", shots: [{ id: "EP01_SC02" }] },
    ],
  };
  it.each([
    // An episode known from its files, without a source video, is listed as a chip and counted.
    ["a storyboard without a source video", ["目标分镜/storyboard-EP01.json"], [], { count: 1, complete: 0 }],
    [
      "a unit plan whose every group has a video",
      ["目标分镜/storyboard-EP01.json", "视频片段/视频/EP01/GROUP01.mp4", "视频片段/视频/EP01/GROUP02.mp4"],
      [plan("EP01", units)],
      { count: 1, complete: 1 },
    ],
    [
      "a source video and an episode of files only",
      ["原视频/EP01.mp4", "视频片段/视频/EP02/GROUP01.mp4"],
      [plan("EP02", [{ id: 1 }])],
      { count: 2, complete: 1 },
    ],
  ])("counts %s as its chips show it", (_name, paths, plans, counts) => {
    const episodes = buildRedrawEpisodes(paths.map(entry), plans, contract);
    expect(episodeNavigationCounts(episodes)).toEqual(counts);
    expect(episodes.filter(isEpisodeComplete)).toHaveLength(counts.complete);
  });

  it("counts the groups of a unit plan as the episode canvas shows them", () => {
    const episodes = buildRedrawEpisodes([entry("视频片段/视频/EP01/GROUP01.mp4")], [plan("EP01", units)], contract);
    const model = { code: "EP01", number: 1, finalVideo: null, availableReferences: [], segments: [] };
    const canvas = mergeRedrawEpisodePlans({
      model,
      groupPlanContent: JSON.stringify(units),
      promptDraftContent: null,
      finalPromptContents: [],
    });
    expect(canvas.map((group) => group.label)).toEqual(["GROUP01", "GROUP02"]);
    expect(episodes[0].groupProgress).toEqual({ generated: 1, total: canvas.length });
  });
});

describe("groupIdsOfPlan", () => {
  it.each([
    ["a list by position", [{}, {}], ["GROUP01", "GROUP02"]],
    ["a groups list with ids", { groups: [{ group_id: "G-3" }, { id: "U7" }] }, ["GROUP03", "GROUP07"]],
    ["group keys and repeats", { GROUP02: {}, "unit 2": {}, note: "x", 第三组: { shots: [] } }, ["GROUP02", "GROUP03"]],
    ["members holding lists", { a: [1], b: { shotIds: [] }, c: 4 }, ["GROUP01", "GROUP02"]],
    [
      "a units list",
      {
        units: [
          { unit_id: "U1", shots: [] },
          { unit_id: "U2", shots: [] },
        ],
      },
      ["GROUP01", "GROUP02"],
    ],
    [
      "episode-prefixed ids",
      { groups: [{ groupId: "EP01-GROUP02" }, { name: "EP01-GROUP04" }] },
      ["GROUP02", "GROUP04"],
    ],
  ])("reads %s", (_name, doc, ids) => {
    expect(groupIdsOfPlan(JSON.stringify(doc))).toEqual(ids);
  });

  it("has no groups for invalid JSON or a plain value", () => {
    expect(groupIdsOfPlan("{")).toEqual([]);
    expect(groupIdsOfPlan("3")).toEqual([]);
  });
});
