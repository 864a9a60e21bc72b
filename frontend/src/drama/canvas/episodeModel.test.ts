import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../../canvas/media";
import { readDramaPathContract } from "../model/pathContract";
import { groupVideosOf, storyboardFileOf, supplementVideosOf, videoPromptFileOf } from "./episodeFiles";
import { buildEpisodeModel } from "./episodeModel";
import { wardrobeCoversScene } from "./episodeReferences";

const files = (...paths: string[]): WorkspaceEntry[] =>
  paths.map((path) => ({ name: path.slice(path.lastIndexOf("/") + 1), path, isDir: false }));
const contract = readDramaPathContract(null);
const noAssets = { characters: [], scenes: [], props: [], wardrobes: [] };
const model = (over: Partial<Parameters<typeof buildEpisodeModel>[0]>) =>
  buildEpisodeModel({
    assetModel: noAssets,
    entries: [],
    episodeNumber: 2,
    groupPlanContent: null,
    videoPromptContent: null,
    videos: [],
    ...over,
  });

const character = (name: string, voiceOnlyNarrator = false) => ({
  id: `character:${name}`,
  name,
  lookupNames: [name],
  main: null,
  turnaround: null,
  video: null,
  voice: null,
  fallbackMedia: null,
  wardrobes: [],
  sourcePath: "",
  voiceOnlyNarrator,
  voicePrompt: "",
  voiceSourceKind: "" as const,
  voiceSourceCharacter: "",
});

describe("episode files", () => {
  it("prefers the contract's prompt file, then its folder, then part files", () => {
    const entries = files(
      "video_group_prompt_part2.json",
      "旧/EP02 视频提示词.json",
      "视频片段/视频提示词/EP2 视频提示词.json",
      ".mirevak/artifact-history/视频片段/视频提示词/EP02 视频提示词.json",
      "视频片段/视频提示词/EP02 视频提示词.json",
      "视频片段/视频提示词/EP03 视频提示词.json",
    );
    expect(videoPromptFileOf(entries, 2, contract)?.path).toBe("视频片段/视频提示词/EP02 视频提示词.json");
    expect(videoPromptFileOf(entries.slice(0, 3), 2, contract)?.path).toBe("视频片段/视频提示词/EP2 视频提示词.json");
    expect(videoPromptFileOf(entries.slice(0, 2), 2, contract)?.path).toBe("video_group_prompt_part2.json");
  });

  it("finds the episode's group videos, not pickups, merged episodes or history", () => {
    const entries = files(
      "视频片段/视频/EP02/GROUP05.mp4",
      "视频片段/视频/EP12/GROUP01.mp4",
      "视频片段/视频/history/EP02/GROUP05.mp4",
      "补镜头/EP02/GROUP05_补镜头01.mp4",
      "补镜头/EP02/extra.mp4",
      "pickup-shots/EP02/GROUP05-pickup-01.mp4",
      "合成/EP02/EP02.mp4",
      "合成/EP02/EP02_preview.mp4",
      "final/EP02/EP02.mp4",
      "out/EP2_GROUP01.mov",
    );
    expect(groupVideosOf(entries, 2, contract).map((e) => e.path)).toEqual([
      "out/EP2_GROUP01.mov",
      "视频片段/视频/EP02/GROUP05.mp4",
    ]);
  });
});

describe("buildEpisodeModel", () => {
  it("reads groups from prompts, the grouping plan and videos", () => {
    const result = model({
      videoPromptContent: JSON.stringify({
        groups: [
          {
            groupName: "第三组",
            prompt: "三",
            updated_at: 1700000000,
            shots: [
              { scene_number: "ep2sc1", duration: 2 },
              { scene_number: "EP2SC2", duration: 3 },
            ],
            reference_asset_infos: [{ path: "资产/角色/李雷.png", kind: "角色" }],
          },
        ],
      }),
      groupPlanContent: JSON.stringify([
        { scenes: "EP2SC1, EP2SC2" },
        { scenes: ["EP2SC3", { scene_number: "EP2SC4" }] },
      ]),
      videos: files("视频片段/视频/EP02/GROUP05.mp4"),
    });
    expect(result.groups.map((g) => [g.id, g.groupLabel, g.promptStatus ?? "", g.video?.path ?? ""])).toEqual([
      ["EP02:GROUP01", "GROUP01", "pending", ""],
      ["EP02:GROUP02", "GROUP02", "pending", ""],
      ["EP02:GROUP03", "GROUP03", "", ""],
      ["EP02:GROUP05", "GROUP05", "", "视频片段/视频/EP02/GROUP05.mp4"],
    ]);
    const third = result.groups[2];
    expect([third.prompt, third.promptUpdatedAt, third.durationSeconds]).toEqual(["三", 1700000000000, 5]);
    expect(third.shots.map((s) => s.id)).toEqual(["EP2SC1", "EP2SC2"]);
    expect(third.references.map((r) => [r.kind, r.name, r.media?.role])).toEqual([["character", "李雷", "image"]]);
  });

  it("has no duration unless every shot has one", () => {
    const result = model({
      videoPromptContent: JSON.stringify([{ prompt: "x", shots: [{ shot_id: "a", duration: 2 }, { shot_id: "b" }] }]),
    });
    expect(result.groups[0].durationSeconds).toBeNull();
  });

  it("infers references from the shots' names", () => {
    const lei = { path: "资产/角色/李雷.png", name: "李雷.png", isDir: false };
    const assetModel = {
      ...noAssets,
      characters: [
        {
          ...character("李雷"),
          main: {
            id: "image:李雷",
            role: "image",
            label: "主图",
            name: "李雷",
            path: lei.path,
            size: null,
            modifiedAt: null,
            thumbnailPath: null,
            thumbnailDataUrl: null,
            thumbnailModifiedAt: null,
            thumbnailSize: null,
          },
        },
      ],
    } as Parameters<typeof buildEpisodeModel>[0]["assetModel"];
    const result = model({
      assetModel,
      videoPromptContent: JSON.stringify([{ prompt: "x", shots: [{ shot_id: "a", characters: "李雷、无" }] }]),
    });
    expect(result.groups[0].references.map((r) => [r.kind, r.path])).toEqual([["character", lei.path]]);
  });
});

describe("the storyboard and the asset details", () => {
  it("finds the episode's storyboard: the contract's name first, then EPnn.json there, then its folders", () => {
    const entries = files("storyboards/EP2.json", "分镜/EP02.json", "分镜/storyboard-EP02.json", "分镜/EP03.json");
    expect(storyboardFileOf(entries, 2, contract)?.path).toBe("分镜/storyboard-EP02.json");
    expect(storyboardFileOf(entries.slice(0, 2), 2, contract)?.path).toBe("分镜/EP02.json");
    expect(storyboardFileOf(entries.slice(0, 1), 2, contract)?.path).toBe("storyboards/EP2.json");
  });

  it("gives a grouping plan's named shots their storyboard records and durations", () => {
    const result = model({
      groupPlanContent: JSON.stringify([{ scenes: "EP2SC1、EP2SC2" }]),
      storyboardContent: JSON.stringify({
        scenes: [
          { scene_number: "EP2SC1", duration: 3, characters: "李雷" },
          { scene_number: "EP2SC2", duration: 4 },
        ],
      }),
    });
    expect(result.groups[0].durationSeconds).toBe(7);
    expect(result.groups[0].shots.map((s) => [s.label, s.durationSeconds])).toEqual([
      ["EP2SC1", 3],
      ["EP2SC2", 4],
    ]);
  });

  it.each([
    [
      "a story project",
      "story",
      [
        ["character", "图片待生成"],
        ["character", "图片待生成"],
      ],
    ],
    [
      "a commentary project",
      "commentary",
      [
        ["character", "图片待生成"],
        ["audio", "旁白音色待生成"],
      ],
    ],
    [
      "a 解说 project",
      "解说模式",
      [
        ["character", "图片待生成"],
        ["audio", "旁白音色待生成"],
      ],
    ],
  ])("in %s the narrator is %j", (_, narrativeMode, expected) => {
    const result = model({
      assetModel: { ...noAssets, characters: [character("李雷"), character("旁白")] },
      narrativeMode,
      texts: { definitionPending: "图片待生成", narratorPending: "旁白音色待生成" },
      videoPromptContent: JSON.stringify([{ prompt: "x", shots: [{ shot_id: "a", characters: "李雷、旁白" }] }]),
    });
    expect(result.groups[0].references.map((r) => [r.kind, r.detail])).toEqual(expected);
  });
});

describe("wardrobe scene ranges", () => {
  // Episode 2; the shots' scene numbers as storyboards write them.
  it.each<[string, string, string, string[], boolean]>([
    ["a range inside the episode", "EP02_SC03", "EP02_SC05", ["EP02_SC04"], true],
    ["a scene after the range", "EP02_SC03", "EP02_SC05", ["EP02_SC06"], false],
    ["a range that began in an earlier episode", "EP01_SC20", "EP02_SC02", ["EP2 SC2"], true],
    ["a range of another episode", "EP03_SC01", "EP03_SC09", ["EP02_SC04"], false],
    ["bare scene numbers count as this episode's", "EP02_SC01", "EP02_SC03", ["SC02"], true],
    ["an open end", "EP02_SC03", "", ["EP02_SC30"], true],
    ["no range at all", "", "", ["EP02_SC01"], false],
    ["shots without scene numbers", "EP02_SC01", "EP02_SC09", ["开场"], false],
  ])("%s", (_, from, to, scenes, covered) => {
    expect(wardrobeCoversScene(from, to, scenes, 2)).toBe(covered);
  });
});

describe("pickup shots of a group", () => {
  const entries = files(
    "视频片段/视频/EP02/GROUP05.mp4",
    "补镜头/EP02/GROUP05_补镜头03.mp4",
    "补镜头/EP02/GROUP05_补镜头01.mp4",
    "补镜头/EP03/GROUP05_补镜头02.mp4",
    "补镜头/EP02/GROUP09_补镜头01.mp4",
  );
  const task = (over: object) => ({
    jobId: "j1",
    status: "running" as const,
    episode: " ep02 ",
    group: "GROUP05",
    outputPath: "补镜头/EP02/GROUP05_补镜头03.mp4",
    taskNo: "T-7",
    model: "m1",
    ...over,
  });
  const supplementsOf = (tasks: ReturnType<typeof task>[]) =>
    model({
      entries,
      videos: groupVideosOf(entries, 2, contract),
      supplementVideos: supplementVideosOf(entries, 2, contract),
      supplementTasks: tasks,
    }).groups[0].supplements.map((s) => [s.sequence, s.status, s.taskNo ?? null, s.media !== null]);

  it.each([
    [
      "files alone, in sequence order, only of this episode and of groups that exist",
      [],
      [
        [1, "success", null, true],
        [3, "success", null, true],
      ],
    ],
    [
      "a running task of an existing file shows the file with the task's number",
      [task({})],
      [
        [1, "success", null, true],
        [3, "success", "T-7", true],
      ],
    ],
    [
      "a failed task of an existing file is failed",
      [task({ status: "failed" })],
      [
        [1, "success", null, true],
        [3, "failed", "T-7", true],
      ],
    ],
    [
      "a task without its file yet is a placeholder",
      [task({ outputPath: "补镜头/EP02/GROUP05_补镜头04.mp4" })],
      [
        [1, "success", null, true],
        [3, "success", null, true],
        [4, "running", "T-7", false],
      ],
    ],
    [
      "tasks of another episode or group are not shown",
      [task({ episode: "EP03" }), task({ group: "GROUP06" })],
      [
        [1, "success", null, true],
        [3, "success", null, true],
      ],
    ],
  ])("%s", (_, tasks, expected) => {
    expect(supplementsOf(tasks)).toEqual(expected);
  });
});
