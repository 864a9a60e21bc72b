import { describe, expect, it } from "vitest";
import type { EpisodeGroup } from "../episodeGroup";
import type { EpisodeAsset } from "../media";
import {
  checkSupplement,
  initialSupplementPrompt,
  isContiguous,
  nextSupplementOutputPath,
  referenceInfoLine,
  splitAtSequence,
  supplementAspectRatio,
  supplementContextVideos,
  supplementDuration,
  supplementGroupCode,
  supplementModelName,
  type SupplementSubmission,
} from "./model";

const asset = (name: string, path: string, kind: EpisodeAsset["kind"] = "character"): EpisodeAsset => ({
  id: path,
  kind,
  name,
  detail: "",
  path,
});
const image = asset("林晓", "目标资产/角色/图片/林晓.png");
const video = asset("GROUP02", "视频片段/视频/EP02/GROUP02.mp4", "asset");
const audio = asset("林晓音色", "目标资产/角色/音色/林晓.wav", "audio");

const group = {
  id: "EP02:EP02-GROUP03",
  groupLabel: "GROUP03",
  groupKey: "EP02-GROUP03",
  groupNumber: 3,
  references: [],
  video: null,
} as unknown as EpisodeGroup;

const submission = (overrides: Partial<SupplementSubmission>): SupplementSubmission => ({
  draft: {
    group,
    shots: [
      { label: "EP02_SC05", ordinal: 2, durationSeconds: 3, payload: {} },
      { label: "EP02_SC06", ordinal: 3, durationSeconds: 2.5, payload: {} },
    ],
    contextVideos: [],
    references: [],
    outputPath: "补镜头/EP02/GROUP03_补镜头02.mp4",
  },
  workflow: "redraw",
  prompt: "Reference info: x\nshot",
  references: [image],
  model: "sd2.0-720p",
  projectConfig: { delivery: { videoAspectRatio: "9:16" } },
  language: "en",
  videoConfirmed: false,
  jobId: "supplement-1",
  ...overrides,
});

describe("pickup-shot sizes and names", () => {
  it.each([
    ["sd2_mini_720p", "agent.desktop.skillCanvas.episodeCanvas.supplementModels.seedance20Mini"],
    ["minimax-h3-2k-cheap", "agent.desktop.skillCanvas.episodeCanvas.supplementModels.minimaxH32kCheap"],
    ["veo-9", "veo-9"],
  ])("model %s is shown as %s", (id, expected) => {
    expect(supplementModelName(id, (key) => key)).toBe(expected);
  });

  it.each([
    [[2, 0, 7], 10],
    [[null], 4],
    [[], 5],
    [[10, 10], 15],
    [[1.2, 1.2], 4],
  ])("shots of %j seconds last %i", (durations, expected) => {
    expect(supplementDuration(durations.map((durationSeconds) => ({ durationSeconds })))).toBe(expected);
  });

  it.each([
    [[1, 3], false],
    [[3, 2], true],
    [[5], true],
  ])("shots %j contiguous: %s", (ordinals, expected) => {
    expect(isContiguous(ordinals)).toBe(expected);
  });

  it("numbers the next output after files and queued tasks", () => {
    const { prefix, suffix } = splitAtSequence("补镜头/EP02/GROUP03_补镜头NN.mp4");
    const used = [
      "补镜头/EP02/GROUP03_补镜头01.mp4",
      "补镜头/EP02/group03_补镜头03.MP4",
      "补镜头/EP02/GROUP04_补镜头09.mp4",
    ];
    expect(nextSupplementOutputPath(prefix, suffix, used)).toBe("补镜头/EP02/GROUP03_补镜头04.mp4");
    expect(nextSupplementOutputPath(prefix, suffix, [...used, "补镜头/EP02/GROUP03_补镜头04.mp4"])).toBe(
      "补镜头/EP02/GROUP03_补镜头05.mp4",
    );
  });

  it.each([
    [{ groupNumber: 3, groupLabel: "x" }, "GROUP03"],
    [{ groupNumber: null, groupLabel: "开场 A" }, "___A"],
    [{ groupNumber: null, groupLabel: "" }, "GROUP"],
  ])("group %j is sent as %s", (input, code) => {
    expect(supplementGroupCode(input)).toBe(code);
  });

  it.each([
    [{ delivery: { videoAspectRatio: "9:16" }, aspectRatio: "16:9" }, "9:16"],
    [{ video_resolution: { aspect_ratio: "4:3" } }, "4:3"],
    [{ aspect_ratio: "0:9", aspectRatio: "3:4" }, "3:4"],
    [{ aspectRatio: "wide" }, ""],
    [null, ""],
  ])("aspect ratio of %j is %j", (config, expected) => {
    expect(supplementAspectRatio(config)).toBe(expected);
  });
});

describe("prompt", () => {
  it("numbers references within their kind, in both languages", () => {
    const assets = [{ ...image, detail: "女主" }, audio, asset("教室", "a/教室.png", "scene")];
    expect(referenceInfoLine(assets, "zh-CN")).toBe(
      "参考信息说明：图片 1 是（女主：林晓，文件：林晓.png）；音频 1 是（林晓音色：林晓音色，文件：林晓.wav）；图片 2 是（教室：教室，文件：教室.png）",
    );
    expect(referenceInfoLine([audio], "en")).toBe("Reference info: Audio 1 is (林晓音色: 林晓音色, file: 林晓.wav)");
  });

  it("starts with references, requirements, style and the shot payload", () => {
    const prompt = initialSupplementPrompt({
      references: [image],
      shots: [{ label: "s", ordinal: 1, durationSeconds: 2, payload: { id: "EP02_SC05" } }],
      projectConfig: { visualStyle: { name: "Ink" } },
      language: "en",
    });
    const lines = prompt.split("\n");
    expect(lines[0]).toMatch(/^Reference info: Image 1/);
    expect(lines[1]).toMatch(/^Requirements: no subtitles/);
    expect(lines[2]).toBe("Visual style: Ink");
    expect(lines.slice(3).join("\n")).toBe('{\n  "id": "EP02_SC05"\n}');
  });
});

describe("checkSupplement", () => {
  it("builds the request with its members in the order the native side documents", () => {
    const check = checkSupplement(submission({}));
    expect(check.kind).toBe("request");
    if (check.kind !== "request") return;
    expect(Object.keys(check.request)).toEqual([
      "jobId",
      "workflow",
      "episode",
      "group",
      "sourceShotIds",
      "sourceShotOrdinals",
      "prompt",
      "references",
      "model",
      "durationSeconds",
      "aspectRatio",
      "outputPath",
      "metadataPath",
      "unsupportedVideoReferencesConfirmed",
    ]);
    expect(check.request).toMatchObject({
      episode: "EP02",
      group: "GROUP03",
      sourceShotOrdinals: [2, 3],
      durationSeconds: 6,
      aspectRatio: "9:16",
      metadataPath: "补镜头/EP02/GROUP03_补镜头02.json",
      references: [{ kind: "image", name: "林晓", path: "目标资产/角色/图片/林晓.png" }],
    });
  });

  it.each([
    ["a blank prompt", { prompt: "  " }, "supplementPromptRequired"],
    ["no references", { references: [] }, "supplementReferenceRequired"],
    [
      "audio only for a MiniMax H3 model",
      { model: "minimax-h3-2k", references: [audio] },
      "supplementCheapImageRequired",
    ],
    [
      "video and audio for a MiniMax H3 model, confirmed",
      { model: "minimax-h3-2k-cheap", references: [video, audio], videoConfirmed: true },
      "supplementCheapImageRequired",
    ],
    [
      "ten images",
      { references: Array.from({ length: 10 }, (_, i) => asset(`a${i}`, `a/${i}.png`)) },
      "supplementReferenceLimit",
    ],
    ["no aspect ratio", { projectConfig: {} }, "supplementAspectRatioRequired"],
  ])("stops before submitting on %s", (_, overrides, key) => {
    expect(checkSupplement(submission(overrides))).toMatchObject({ kind: "error", key });
  });

  it("asks before dropping videos for a MiniMax H3 model, then sends the rest with a matching reference line", () => {
    const input = submission({ model: "minimax-h3-2k-cheap", references: [video, image] });
    expect(checkSupplement(input)).toEqual({ kind: "confirmVideo" });
    const check = checkSupplement({ ...input, videoConfirmed: true });
    if (check.kind !== "request") throw new Error(check.kind);
    expect(check.request.references.map((r) => r.kind)).toEqual(["image"]);
    expect(check.request.prompt.split("\n")[0]).toBe("Reference info: Image 1 is (林晓: 林晓, file: 林晓.png)");
    expect(check.request.prompt).not.toContain("Reference info: x");
    expect(check.request.unsupportedVideoReferencesConfirmed).toBe(true);
  });
});

it("offers the neighbouring group videos as context, once each", () => {
  const withVideo = (id: string, path: string | null) =>
    ({ ...group, id, groupLabel: id, video: path ? { path } : null }) as unknown as EpisodeGroup;
  const groups = [
    withVideo("g1", "v/1.mp4"),
    withVideo("g2", "v/2.mp4"),
    withVideo("g3", "v/2.mp4"),
    withVideo("g4", null),
  ];
  const context = supplementContextVideos(groups, groups[1], (which, label) => `${which} ${label}`);
  expect(context.map((video) => video.name)).toEqual(["previous g1", "current g2"]);
});
