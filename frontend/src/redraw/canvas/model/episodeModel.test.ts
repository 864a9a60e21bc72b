import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../../../bridge/records";
import { readRedrawPathContract } from "../../model/pathContract";
import type { RedrawAssetModel } from "./assetModel";
import {
  buildRedrawEpisodeGroups,
  mergeRedrawEpisodePlans,
  readGroupVisibility,
  redrawGroupPlanFileOf,
  redrawPromptFileOf,
} from "./episodeGroups";
import { groupHeight, placeGroups } from "./episodeLayout";
import { buildRedrawReferenceIndex } from "./referenceIndex";
import { buildRedrawEpisodeModel, redrawEpisodeList, redrawSegmentList, resultClipOf, sourceClipOf } from "./segments";

const contract = readRedrawPathContract(null);
const entry = (path: string, modifiedAt = "2026-01-01T00:00:00Z"): WorkspaceEntry =>
  ({ name: path.slice(path.lastIndexOf("/") + 1), path, isDir: false, size: 1, modifiedAt }) as WorkspaceEntry;
const noAssets: RedrawAssetModel = { characters: [], scenes: [], props: [], wardrobes: [] };

describe("episodes and segments", () => {
  const entries = [
    entry("视频片段/视频/EP02/GROUP01.mp4"),
    entry("视频片段/视频/EP02/GROUP02.mp4"),
    entry("视频片段/视频/EP01/GROUP01.mp4"),
    entry("合成/EP02/EP02.mp4"),
    entry("原视频/EP02/第二集.mp4"),
    entry("目标分镜/storyboard-EP03.json"),
  ];

  it("lists episodes from production files and segments from result clips only", () => {
    expect(redrawEpisodeList(entries, contract).map((e) => e.code)).toEqual(["EP01", "EP02", "EP03"]);
    expect(redrawSegmentList(entries, contract).map((s) => s.key)).toEqual([
      "EP01-GROUP01",
      "EP02-GROUP01",
      "EP02-GROUP02",
    ]);
  });

  it("shows the newest result clip; history clips only when asked and only after the others", () => {
    const clips = [
      entry("视频片段/视频/EP02/GROUP01.mp4", "2026-01-01T00:00:00Z"),
      entry("视频片段/视频/EP02/GROUP01_v2.mp4", "2026-01-02T00:00:00Z"),
      entry(".mirevak/redraw/history/video-groups/EP02_GROUP01.mp4", "2026-01-03T00:00:00Z"),
    ];
    expect(resultClipOf(clips, "EP02-GROUP01", 2, contract)?.path).toBe("视频片段/视频/EP02/GROUP01_v2.mp4");
    expect(resultClipOf(clips.slice(2), "EP02-GROUP01", 2, contract, true)?.path).toContain("history");
    expect(resultClipOf(clips.slice(2), "EP02-GROUP01", 2, contract)).toBeNull();
  });

  it("prefers the contract's source videos of the episode as source clips", () => {
    const pool = [entry("素材/random.mp4"), entry("原视频/EP02/第二集.mp4"), ...entries];
    expect(sourceClipOf(pool, "EP02-GROUP01", 2, contract)?.path).toBe("原视频/EP02/第二集.mp4");
  });

  it("builds the episode model with its final video and segment references from the index", () => {
    const index = buildRedrawReferenceIndex([
      {
        path: "转绘方案/EP02/分段/generation_units.json",
        content: JSON.stringify({
          episodeId: "EP02",
          units: [
            { unitId: "GU01", durationSeconds: 8, references: [{ name: "林晓", path: "目标资产/角色/图片/林晓.png" }] },
          ],
        }),
      },
    ]);
    const model = buildRedrawEpisodeModel({
      assetModel: noAssets,
      entries,
      episodeCode: "EP02",
      episodeNumber: 2,
      pathContract: contract,
      referenceIndex: index,
    });
    expect(model.finalVideo?.path).toBe("合成/EP02/EP02.mp4");
    expect(model.segments.map((s) => [s.key, s.label])).toEqual([
      ["EP02-GROUP01", "GROUP01"],
      ["EP02-GU01", "GU01"],
      ["EP02-GROUP02", "GROUP02"],
    ]);
    expect(model.segments[1].durationSeconds).toBe(8);
  });
});

describe("plan files and groups", () => {
  const files = [
    "视频片段/视频提示词/EP02 视频提示词.json",
    "转绘方案/EP02/提示词/prompt_drafts.json",
    "视频片段/分组方案/EP02 视频分组方案.json",
    "目标分镜/storyboard-EP02.json",
    "转绘方案/EP02/目标分镜/storyboard_part2.json",
  ].map((p) => entry(p));

  it.each([
    ["prompt file", redrawPromptFileOf, "视频片段/视频提示词/EP02 视频提示词.json"],
    ["group plan", redrawGroupPlanFileOf, "视频片段/分组方案/EP02 视频分组方案.json"],
  ])("the %s of the episode is the contract's own path first", (_, pick, expected) => {
    expect(pick([...files].reverse(), 2, contract)).toBe(expected);
  });

  const model = {
    code: "EP02",
    number: 2,
    finalVideo: null,
    availableReferences: [],
    segments: [],
  };

  it("turns units with shot lists into GROUP segments in unit order", () => {
    const plan = JSON.stringify({
      units: [
        { unit_id: "U1", shots: [{ id: "EP02_SC01", duration: 3 }, { id: "EP02_SC02" }], prompt: "one" },
        { unit_id: "U2", shot_ids: ["EP02_SC03"], prompt: "two" },
      ],
    });
    const segments = mergeRedrawEpisodePlans({
      model,
      groupPlanContent: plan,
      promptDraftContent: null,
      finalPromptContents: [],
    });
    expect(segments.map((s) => [s.key, s.label, s.prompt, s.shots.map((shot) => shot.label)])).toEqual([
      ["EP02-GROUP01", "GROUP01", "one", ["EP02_SC01", "EP02_SC02"]],
      ["EP02-GROUP02", "GROUP02", "two", ["EP02_SC03"]],
    ]);
  });

  it("gives each group its storyboard record and storyboard task", () => {
    const segments = mergeRedrawEpisodePlans({
      model,
      groupPlanContent: JSON.stringify({ units: [{ unit_id: "U3", shots: ["a"] }] }),
      promptDraftContent: null,
      finalPromptContents: [],
    });
    const [group] = buildRedrawEpisodeGroups({
      segments,
      episodeCode: "EP02",
      entries: [entry("视频片段/故事板/EP02/GROUP03.png"), entry("补镜头/EP02/GROUP03_补镜头01.mp4")],
      groupStoryboardsContent: JSON.stringify({
        groups: {
          "EP02/GROUP03": {
            usedForVideo: true,
            model: "img-1",
            referenceAssetInfos: [{ name: "林晓", path: "a/林晓.png" }],
          },
        },
      }),
      redrawTaskStateContent: JSON.stringify({
        tasks: { "group-storyboard:EP02:GROUP03": { status: "failed", taskNo: "T9" } },
      }),
      pathContract: contract,
    });
    expect(group.id).toBe("EP02:EP02-GROUP03");
    expect(group.promptStatus).toBe("pending");
    expect(group.storyboard).toMatchObject({
      usedForVideo: true,
      status: "failed",
      taskNo: "T9",
      model: "img-1",
      group: "GROUP03",
    });
    expect(group.storyboard?.media?.path).toBe("视频片段/故事板/EP02/GROUP03.png");
    expect(group.storyboard?.references.map((r) => r.path)).toEqual(["a/林晓.png"]);
    expect(group.supplements.map((m) => m.path)).toEqual(["补镜头/EP02/GROUP03_补镜头01.mp4"]);
  });
});

describe("episode canvas layout and visibility", () => {
  it("grows a group by 36 for every two shots beyond four", () => {
    expect([1, 4, 5, 7].map(groupHeight)).toEqual([500, 500, 536, 572]);
    const [first, second] = placeGroups([
      { id: "a", shotCount: 7 },
      { id: "b", shotCount: 1 },
    ]);
    expect(second.group.y - first.group.y).toBe(614);
    expect(first.storyboard.y).toBe(first.group.y + 98);
  });

  it("makes room for a group drawn taller than its shots need, and only then", () => {
    const drawn: Record<string, number> = { "group|a": 700, "group|b": 300 };
    const [a, b, c] = placeGroups(
      [
        { id: "a", shotCount: 1 },
        { id: "b", shotCount: 1 },
        { id: "c", shotCount: 1 },
      ],
      (id) => drawn[id],
    );
    expect([a.group.height, b.group.y - a.group.y, c.group.y - b.group.y]).toEqual([700, 742, 542]);
  });

  it.each([
    ["nothing stored: the first five", null, ["g1", "g2", "g3", "g4", "g5"]],
    ["an object list", JSON.stringify({ visible: ["g6", "g1", "g6", "gone"] }), ["g6", "g1"]],
    ["a bare list", JSON.stringify(["g7"]), ["g7"]],
    ["unreadable", "[", ["g1", "g2", "g3", "g4", "g5"]],
  ])("%s", (_, stored, expected) => {
    expect(readGroupVisibility(stored, ["g1", "g2", "g3", "g4", "g5", "g6", "g7"])).toEqual(expected);
  });
});
