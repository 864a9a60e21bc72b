import { describe, expect, it } from "vitest";
import { readDramaPathContract } from "./pathContract";
import { dramaSemanticFilePaths } from "./semanticFiles";
import { dramaStages } from "./stageStrip";
import { workspaceEntries as entriesOf } from "../../bridge/recordFixtures";
import {
  buildDramaWorkspaceModel,
  normalizeGroupKey,
  type DramaSemanticDocuments,
  type DramaWorkspaceModel,
} from "./workspaceModel";

const emptySemanticDocuments: DramaSemanticDocuments = {
  videoGroups: [],
  videoIndex: [],
  lastFrameIndex: [],
  storyboardSceneDurations: {},
  assetDefinitions: [],
  assetDesignFiles: [],
  wardrobeSummaries: [],
  wardrobeSuggestions: [],
  ignoredNewAssets: [],
  characterVoices: [],
  narratorVoices: [],
  storyboardSceneSummaries: [],
  projectArtifacts: [],
  projectArtifactRelationships: [],
};

const zh = readDramaPathContract(null);
const en = readDramaPathContract({ path: "p", content: JSON.stringify({ pathLanguage: "en" }) });
type ListKey =
  | "sourceScripts"
  | "scriptParts"
  | "storyboardParts"
  | "wardrobeParts"
  | "sceneGroups"
  | "videoGroups"
  | "supplements"
  | "mergedVideos"
  | "covers";
const listKeys: ListKey[] = [
  "sourceScripts",
  "scriptParts",
  "storyboardParts",
  "wardrobeParts",
  "sceneGroups",
  "videoGroups",
  "supplements",
  "mergedVideos",
  "covers",
];
const listsOf = (model: DramaWorkspaceModel, path: string) =>
  listKeys.filter((key) => model[key].some((e) => e.path === path));

describe("buildDramaWorkspaceModel classification", () => {
  const cases: [string, ListKey[], typeof zh?][] = [
    ["剧本/原剧本/原剧本.txt", ["sourceScripts"]],
    ["剧本/大纲.docx", ["sourceScripts"]],
    ["剧本/EP01_part02.txt", ["scriptParts"]],
    ["剧本/原剧本/EP01.txt", ["sourceScripts", "scriptParts"]],
    ["assets/pre_clipped/origin.md", ["sourceScripts"]],
    ["assets/pre_clipped/book-origin.txt", ["sourceScripts"]],
    ["assets/pre_clipped/aorigin.txt", []],
    ["assets/source_scripts/EP02.txt", ["sourceScripts"]],
    ["other/chapter part3.md", ["scriptParts"]],
    [".mirevak/runs/EP01.txt", []],
    ["分镜/storyboard-EP01.json", ["storyboardParts"]],
    ["assets/script/voice_scenes_out_part2.json", ["storyboardParts"]],
    ["assets/script/step1_out.json", []],
    ["资产/换装/EP01_换装.json", ["wardrobeParts"]],
    ["资产/换装/history/EP01_换装.json", []],
    ["tmp/character_wardrobe_part3.json", ["wardrobeParts"]],
    ["视频片段/分组方案/EP01 视频分组方案.json", ["sceneGroups"]],
    ["output/x/Scene_Group_1.json", ["sceneGroups"]],
    ["视频片段/视频/EP01/GROUP03_v2.mp4", ["videoGroups"]],
    ["视频片段/视频/history/EP01/GROUP03_v2.mp4", []],
    ["视频片段/视频/EP01/thumbnails/GROUP03_v2.mp4", []],
    ["视频片段/视频/EP01/GROUP03.mp4", []],
    ["output/videos/ep2/group1-take.webm", ["videoGroups"]],
    ["output/videos/last_frames/ep2/group1-a.mp4", []],
    ["补镜头/EP02/GROUP03_补镜头01.mp4", ["supplements"]],
    ["补镜头/EP02/extra/GROUP03_补镜头01.mp4", []],
    ["pickup-shots/EP2/GROUP3-pickup-shot4.mov", ["supplements"], en],
    ["output/supplements/a.mp4", ["supplements"]],
    ["合成/EP01/EP01.mp4", ["mergedVideos"]],
    ["合成/EP01/EP01_preview.mp4", []],
    ["合成/EP01/EP01_raw concat.mp4", []],
    ["合成/EP01/tmp/EP01.mp4", []],
    ["合成/EP01/EP01_预览版.mp4", []],
    ["合成/EP01/template.mp4", ["mergedVideos"]],
    ["output/videos_merged/EP01.mp4", ["mergedVideos"]],
    ["合成/封面/剧.png", ["covers"]],
    ["final/covers/show.png", ["covers"], en],
    ["final/EP01/EP01.mp4", ["mergedVideos"], en],
  ];
  it.each(cases)("%s → %j", (path, expected, contract = zh) => {
    const model = buildDramaWorkspaceModel(entriesOf([path]), emptySemanticDocuments, contract);
    expect(listsOf(model, path)).toEqual(expected);
  });

  it("skips folders, de-duplicates and sorts with numeric collation", () => {
    const model = buildDramaWorkspaceModel(
      entriesOf(["剧本/EP10.txt", "剧本/EP2.txt", "剧本/EP2.txt", "剧本/EP1.txt/"]),
      emptySemanticDocuments,
      zh,
    );
    expect(model.scriptParts.map((e) => e.path)).toEqual(["剧本/EP2.txt", "剧本/EP10.txt"]);
  });
});

describe("video groups, clips and supplement episodes", () => {
  const index = entriesOf([
    "视频片段/视频/EP01/GROUP03_v2.mp4",
    "视频片段/视频/EP01/GROUP03_v1.mp4",
    "视频片段/视频/EP02/GROUP01_a.mp4",
    "补镜头/EP05/GROUP01_补镜头01.mp4",
  ]);
  const semantic = {
    ...emptySemanticDocuments,
    videoGroups: [{ id: "ep1-group3", part: 1, sceneIds: ["s1", "s2"] }],
    videoIndex: [
      { sceneId: "s1", groupKey: "EP01_G03", videoPath: "elsewhere/dup.mp4" },
      { sceneId: "s2", groupKey: "EP01_G04", videoPath: ".mirevak/runs/s2.mp4" },
    ],
    lastFrameIndex: [{ groupKey: "EP1_G3", videoPath: "x/last.mp4" }],
    storyboardSceneDurations: { "分镜/voice_scenes_out_part3.json": [4, -1, 2.5] },
  };
  const model = buildDramaWorkspaceModel([...index, ...entriesOf(["分镜/voice_scenes_out_part3.json"])], semantic, zh);

  it("collects a group's clips and the indexed videos of new groups", () => {
    expect(model.videoGroupSummaries[0].outputPaths).toEqual([
      ".mirevak/runs/s2.mp4",
      "视频片段/视频/EP01/GROUP03_v1.mp4",
      "视频片段/视频/EP01/GROUP03_v2.mp4",
    ]);
  });

  it("summarises every clip once, ordered by part then path", () => {
    expect(model.videoClipSummaries.map((c) => [c.path, c.part, c.episodeLabel, c.groupId, c.groupLabel])).toEqual([
      [".mirevak/runs/s2.mp4", 1, "EP01", "EP01:GROUP03", "GROUP03"],
      ["视频片段/视频/EP01/GROUP03_v1.mp4", 1, "EP01", "EP01:GROUP03", "GROUP03"],
      ["视频片段/视频/EP01/GROUP03_v2.mp4", 1, "EP01", "EP01:GROUP03", "GROUP03"],
      ["视频片段/视频/EP02/GROUP01_a.mp4", 2, "EP02", "EP02:GROUP01", "GROUP01"],
    ]);
  });

  it("lists supplement episodes from supplements and clips", () => {
    expect(model.supplementEpisodes.map((e) => [e.key, e.number, e.supplements.length])).toEqual([
      ["EP01", 1, 0],
      ["EP02", 2, 0],
      ["EP05", 5, 1],
    ]);
  });

  it("summarises storyboard files with display names and non-negative durations", () => {
    expect(model.storyboardFileSummaries.map((s) => [s.displayName, s.totalDurationSeconds, s.sceneCount])).toEqual([
      ["storyboard-part03.json", 6.5, 3],
    ]);
  });

  it.each([
    ["EP01_G03", "EP01_G03"],
    ["ep1-group3", "EP01_G03"],
    ["EP12/G7", "EP12_G07"],
    ["GROUP3", null],
  ])("normalizeGroupKey(%s)", (input, expected) => expect(normalizeGroupKey(input)).toBe(expected));
});

describe("dramaSemanticFilePaths", () => {
  it("orders definitions, then fixed files, then episode documents, and skips the rest", () => {
    const index = entriesOf([
      "视频片段/视频提示词/EP02 视频提示词.json",
      "分镜/storyboard-EP10.json",
      "分镜/storyboard-EP2.json",
      ".mirevak/runs/video_index.json",
      ".mirevak/artifacts.json",
      "资产/角色/角色定义.json",
      "assets/script/sets.json",
      "资产/已忽略资产.json",
      ".mirevak/runs/wardrobe_payloads/EP01.json",
      "分镜/notes.json",
      "elsewhere/storyboard-EP01.json",
      "assets/wardrobe/EP03-wardrobe.json",
      "资产/",
    ]);
    expect(dramaSemanticFilePaths(index, zh)).toEqual([
      "资产/角色/角色定义.json",
      "资产/已忽略资产.json",
      "assets/script/sets.json",
      ".mirevak/artifacts.json",
      ".mirevak/runs/video_index.json",
      "分镜/storyboard-EP2.json",
      "分镜/storyboard-EP10.json",
      "视频片段/视频提示词/EP02 视频提示词.json",
      "assets/wardrobe/EP03-wardrobe.json",
    ]);
  });
});

describe("dramaStages", () => {
  it("counts each stage and marks the config by completeness", () => {
    const model = buildDramaWorkspaceModel(entriesOf(["剧本/EP01.txt", "合成/封面/a.png"]), emptySemanticDocuments, zh);
    const stages = dramaStages("missing", model, (k) => k.split(".").pop()!);
    expect(stages.map((s) => `${s.id}:${s.label}:${s.complete}:${s.summary}`)).toEqual([
      "config:stageConfigShort:false:missing",
      "script:stageScriptShort:true:1",
      "assets:stageAssetsShort:false:0",
      "storyboard:stageStoryboardShort:false:0",
      "groups:stageGroupsShort:false:0",
      "clips:stageClipsShort:false:0",
      "supplement:stageSupplementShort:false:0",
      "merge:stageMergeShort:false:0",
      "cover:stageCoverShort:true:1",
    ]);
  });
});
