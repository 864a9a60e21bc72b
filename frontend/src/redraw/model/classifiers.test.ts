import { describe, expect, it } from "vitest";
import {
  isEpisodeGroupVideoPath,
  isFinalVideoPath,
  isGroupingPlanPath,
  isGroupVideoHistoryPath,
  isPickupShotPath,
  isSourceCheckedStoryboardPath,
  isSourceVideoPath,
  isTargetStoryboardPath,
  isVideoPromptsPath,
  isWardrobePath,
  pickupShotEpisodeOfPath,
  redrawEpisodeOfPath,
  redrawStageOfPath,
  sourceVideoEpisodeOfPath,
} from "./classifiers";
import { readRedrawPathContract } from "./pathContract";
import { filterEntriesForVariant, redrawWorkflowVariant } from "./variant";
import { workspaceEntries as entriesOf } from "../../bridge/recordFixtures";

const classifiers = {
  storyboard: isTargetStoryboardPath,
  checked: isSourceCheckedStoryboardPath,
  grouping: isGroupingPlanPath,
  prompts: isVideoPromptsPath,
  groupVideo: isEpisodeGroupVideoPath,
  final: isFinalVideoPath,
  history: isGroupVideoHistoryPath,
  pickup: isPickupShotPath,
  source: isSourceVideoPath,
  wardrobe: isWardrobePath,
};
const classesOf = (path: string, contract = readRedrawPathContract(null)) =>
  Object.entries(classifiers)
    .filter(([, test]) => test(path, contract))
    .map(([name]) => name);

describe("redraw path classification", () => {
  it.each([
    ["目标分镜/storyboard-EP3.json", ["storyboard"], "storyboard", 3],
    ["目标分镜/storyboard-ep003.json", ["storyboard"], "storyboard", 3],
    ["目标分镜/storyboard-EP0.json", ["storyboard"], "storyboard", null],
    ["\\目标分镜\\EP04.json ", ["storyboard"], "storyboard", 4],
    ["目标分镜/voice_scenes_out_part2.json", ["storyboard"], "storyboard", 2],
    ["assets/script/storyboard_part5.json", ["storyboard"], "storyboard", 5],
    ["转绘方案/EP02/目标分镜/storyboard_v2.json", ["storyboard"], "storyboard", 2],
    ["目标分镜/storyboard-EP03_根据原片自检版.json", ["checked"], null, null],
    ["target-storyboards/storyboard-EP03-source-check.json", ["checked"], null, null],
    ["视频片段/分组方案/EP01 视频分组方案.json", ["grouping"], "groups", 1],
    ["video-clips/grouping-plans/EP01-video-grouping-plan.json", ["grouping"], "groups", 1],
    ["视频片段/分组方案/video_group_part3.json", ["grouping"], "groups", 3],
    ["转绘方案/EP06/分段/generation_units.json", ["grouping"], "groups", 6],
    ["视频片段/视频提示词/EP02.json", ["prompts"], "prompts", 2],
    ["转绘后内容/视频片段/视频提示词/EP02 视频提示词.json", ["prompts"], "prompts", 2],
    ["转绘方案/EP02/提示词/shot1.prompt.txt", ["prompts"], "prompts", 2],
    ["转绘方案/EP02/提示词/notes.md", [], "prompts", 2],
    ["转绘方案/EP02/剧情.md", [], "storyboard", 2],
    ["视频片段/视频/EP01/GROUP02_v2.mp4", ["groupVideo"], "videos", 1],
    ["video-clips/videos/EP01/unit-3.webm", ["groupVideo"], "videos", 1],
    ["结果/视频片段/EP07/any.mov", ["groupVideo"], "videos", 7],
    ["视频片段/视频/history/GROUP02_v2.mp4", ["history"], null, null],
    [".mirevak/redraw/history/video-groups/GROUP02.mp4", ["history"], null, null],
    ["合成/EP01/EP01.mp4", ["final"], "merge", 1],
    ["合成/EP02.mp4", ["final"], "merge", 2],
    ["结果/成片/EP03/a.m4v", ["final"], "merge", 3],
    ["合成/EP01/EP01_合成记录.json", [], null, null],
    ["补镜头/EP02/GROUP03_补镜头1.mp4", ["pickup"], null, null],
    ["pickup-shots/EP02/GROUP03-pickup-01.json", ["pickup"], null, null],
    ["补镜头/EP02/GROUP03_补镜头1.png", [], null, null],
    ["原视频/raw.mp4", ["source"], null, null],
    ["原视频/EP04/raw.mp4", ["source"], null, null],
    ["原视频/a/b/raw.mp4", [], null, null],
    ["目标资产/换装/EP01_换装.json", ["wardrobe"], null, null],
    ["target-assets/wardrobe/notes.txt", [], null, null],
  ])("%s", (path, classes, stage, episode) => {
    expect(classesOf(path)).toEqual(classes);
    expect(redrawStageOfPath(path)).toBe(stage);
    expect(redrawEpisodeOfPath(path)).toBe(episode);
  });

  it("reads pickup-shot and source-video episodes", () => {
    expect(pickupShotEpisodeOfPath("补镜头/EP02/GROUP03_补镜头1.mp4")).toBe(2);
    expect(pickupShotEpisodeOfPath("视频片段/视频/EP02/GROUP03.mp4")).toBeNull();
    expect(sourceVideoEpisodeOfPath("原视频/EP04/raw.mp4")).toBe(4);
    expect(sourceVideoEpisodeOfPath("原视频/raw.mp4")).toBeNull();
  });

  it("follows the project's own folders and rules", () => {
    const contract = readRedrawPathContract({
      path: "m",
      content: JSON.stringify({
        paths: { supplements: "修补", sourceVideos: "素材", targetWardrobe: "衣橱" },
        pathRules: { finalVideoPattern: "成片/EPXX-final.mp4", targetStoryboardPattern: "脚本/EPXX.json" },
      }),
    });
    expect(classesOf("修补/EP01/GROUP01_补镜头2.mp4", contract)).toEqual(["pickup"]);
    expect(classesOf("素材/EP01/x.mov", contract)).toEqual(["source"]);
    expect(classesOf("衣橱/a.json", contract)).toEqual(["wardrobe"]);
    expect(redrawStageOfPath("成片/EP03-final.mp4", contract)).toBe("merge");
    expect(redrawEpisodeOfPath("脚本/ep03.json", contract)).toBe(3);
    expect(redrawStageOfPath("脚本/ep3.json", contract)).toBeNull();
  });
});

describe("redraw workflow variant", () => {
  it.each([
    [{ project: { projectType: " Drama-Localization-Redraw " } }, "legacy"],
    [{ project: { projectType: "video_redraw" } }, "canonical"],
    [{ project: null, workflowSkillPath: ".\\skills\\redraw\\SKILL.md" }, "canonical"],
    [{ project: { workflowSkillPath: "/x/mirevak-drama-localization-pipeline/skill.md" } }, "legacy"],
    [{ project: { projectType: "drama-gen" }, workflowSkillPath: "myredraw/skill.md" }, null],
  ])("%j → %s", (input, expected) => {
    expect(redrawWorkflowVariant(input)).toBe(expected);
  });

  it("hides the other layout's top folders", () => {
    const entries = entriesOf(["目标分镜/", "目标分镜/storyboard-EP01.json", "转绘方案/EP01/a.md", "notes.md"]);
    const paths = (variant: "legacy" | "canonical" | null) =>
      filterEntriesForVariant(entries, variant).map((e) => e.path);
    expect(paths("legacy")).toEqual(["转绘方案/EP01/a.md", "notes.md"]);
    expect(paths("canonical")).toEqual(["目标分镜", "目标分镜/storyboard-EP01.json", "notes.md"]);
    expect(paths(null)).toHaveLength(4);
  });
});
