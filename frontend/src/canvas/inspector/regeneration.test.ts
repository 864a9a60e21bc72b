import type { TFunction } from "i18next";
import { describe, expect, it } from "vitest";
import type { CanvasMediaRef } from "../media";
import { elapsedText } from "./AssetPromptInspector";
import type { InspectorSelection, PromptKind } from "./promptSources";
import { connectedAssetLines, fingerprintOf, regenerationInstruction, withoutInternalPaths } from "./regeneration";

// Keys come back with their values, so a test sees which text was chosen and what it was given.
const t = ((key: string, values?: Record<string, unknown>) => {
  const name = key.split(".").pop();
  if (!values) return `<${name}>`;
  const { interpolation: _, ...shown } = values;
  return `<${name} ${JSON.stringify(shown)}>`;
}) as unknown as TFunction;

const selection = (promptKind: PromptKind, path = "资产/角色/李雷.png"): InspectorSelection => ({
  id: "x",
  assetName: "李雷",
  media: { id: path, path, name: "李雷", role: path.endsWith(".mp4") ? "video" : "image" } as CanvasMediaRef,
  mediaLabel: "主图",
  promptKind,
  promptEnabled: true,
});

describe("regeneration instruction", () => {
  it.each<[PromptKind, string, RegExp]>([
    ["character-main", "资产/角色/李雷.png", /^<regenerateImageNewTaskRequirement>\n\n<regenerateImageInstruction /],
    [
      "character-turnaround",
      "资产/角色/多视图/李雷.png",
      /regenerateCharacterTurnaroundImageInstruction.*"mainImagePath":"资产\/角色\/李雷.png"/,
    ],
    [
      "wardrobe-image",
      "资产/换装/EP01_李雷.png",
      /regenerateWardrobeImageInstruction.*"referenceImagePath":"<regenerateReferenceImageMissing>"/,
    ],
    ["character-video", "资产/角色/视频参考/李雷.mp4", /^<regenerateVideoInstruction /],
    ["scene-image", "资产/场景/街道.png", /"assetType":"<scenes>"/],
  ])("%s uses its text", (kind, path, expected) => {
    const text = regenerationInstruction(t, selection(kind, path), " 新提示词 ", "资产/角色/角色定义.json", {
      mainImagePath: "资产/角色/李雷.png",
    });
    expect(text).toMatch(expected);
  });

  it("fills the fixed 2K parameters and stands in for a missing prompt and source", () => {
    const text = regenerationInstruction(t, selection("prop-image"), "  ", "", {});
    expect(text).toContain('"prompt":"<regeneratePromptMissing>"');
    expect(text).toContain('"promptSourcePath":"<regeneratePromptSourceMissing>"');
    expect(text).toContain('"imageAspectRatio":"16:9","imageWidth":2560,"imageHeight":1440');
  });

  it("names a group video's group and its wired assets, each name falling back to the asset name", () => {
    const group: InspectorSelection = {
      ...selection("episode-group-video", "视频/EP01/GROUP02.mp4"),
      assetName: "EP01 GROUP02",
      episodeGroup: {
        groupId: "EP01:GROUP02",
        groupKey: "",
        groupLabel: "",
        groupNumber: 2,
        promptText: "",
        connectedAssets: [
          { id: "a", kind: "character", name: "李雷", detail: "", path: "资产/角色/李雷.png" },
          { id: "b", kind: "asset", name: "雨声", detail: "本地文件" },
        ],
      },
    };
    const text = regenerationInstruction(t, group, "雨夜", "视频提示词.json", {});
    expect(text).toMatch(/^<regenerateEpisodeGroupVideoInstruction /);
    const values = JSON.parse(text.slice(text.indexOf("{"), -1)) as Record<string, string>;
    expect(values).toMatchObject({
      groupId: "EP01:GROUP02",
      groupKey: "EP01 GROUP02",
      groupLabel: "EP01 GROUP02",
      assetType: "<groupVideo>",
      mediaPath: "视频/EP01/GROUP02.mp4",
      prompt: "雨夜",
      promptSourcePath: "视频提示词.json",
      connectedAssets: "- <character>｜李雷｜<character>｜资产/角色/李雷.png\n- <asset>｜雨声｜本地文件｜no-path",
    });
  });

  it("says so when no asset is wired to the group", () => {
    expect(connectedAssetLines(t, [])).toBe("<noReferencedAssets>");
  });

  it("asks for a storyboard again with its episode, group and prompt", () => {
    const board: InspectorSelection = {
      ...selection("group-storyboard-image", "故事板/EP01_GROUP01.png"),
      storyboard: { episode: "EP01", group: "GROUP01", prompt: "", usedForVideo: false },
    };
    expect(regenerationInstruction(t, board, " 四格分镜 ", "", {})).toBe(
      '<regenerateStoryboardInstruction {"episode":"EP01","group":"GROUP01","prompt":"四格分镜"}>',
    );
  });

  it.each([
    ["读取 agent-skills/drama-gen/SKILL.md 的规则", "读取 WF 的规则"],
    ["path ~/.mirevak/agent-skill/x.json, then", "path WF, then"],
    ["run mirevak-core/scripts/gen.mjs now", "run SVC now"],
    ["no internal path here", "no internal path here"],
  ])("hides internal paths in %j", (text, expected) => {
    expect(withoutInternalPaths(text, { workflow: "WF", service: "SVC" })).toBe(expected);
  });
});

describe("regeneration marks", () => {
  const entries = [
    {
      name: "a.png",
      path: "资产/a.png",
      isDir: false,
      size: 10,
      modifiedAt: "2026-01-01",
      thumbnailDataUrl: "data:xy",
    },
  ];
  it.each([
    ["资产/a.png", "file:资产/a.png:10:2026-01-01:7"],
    ["资产/b.png", "missing:资产/b.png"],
  ])("fingerprints %s", (path, expected) => {
    expect(fingerprintOf(path, entries)).toBe(expected);
  });

  it.each([
    [0, "0:00"],
    [59_999, "0:59"],
    [61_000, "1:01"],
    [-5, "0:00"],
  ])("shows %d ms as %s", (ms, expected) => {
    expect(elapsedText(ms)).toBe(expected);
  });
});
