import { describe, expect, it } from "vitest";
import { narratorVoiceCandidates, newAssetSuggestions } from "./assetSuggestions";
import { readDramaSemanticDocuments } from "./semanticDocuments";
import { parseWardrobeSummaries, pendingWardrobeEpisodes } from "./wardrobes";

const doc = (path: string, value: unknown) => ({ path, content: JSON.stringify(value) });

const project = [
  doc("资产/角色/角色定义.json", [
    { name: "林小雨", aliases: ["小雨"] },
    { role_name: "旁白", generate_main_image: false },
    { name: "Lin Xiaoyu" },
    { name: "lin_xiaoyu" },
  ]),
  doc("资产/场景/场景定义.json", { scenes: [{ name: "码头" }] }),
  doc("分镜/EP04.json", {
    use_default_clothing: false,
    scenes: [{ characters: "小雨、阿杰、旁白、无", scenes: "码头、雨巷", props: "伞" }],
  }),
  doc("分镜/EP02.json", { __meta__: { uniform_costume: "是" }, scenes: [{ characters: ["阿杰", "阿 杰"] }] }),
  doc("资产/已忽略资产.json", { prop: ["伞"] }),
  doc("视频片段/EP01 视频提示词.json", { "1": "雨夜" }),
  doc(".mirevak/runs/video_group_prompt_part1.json", { "1": "runs" }),
  doc("视频片段/分组方案/EP01 视频分组方案.json", { "1": ["EP01_SC01"] }),
  doc("资产/角色/音色/character_voice_mapping.json", { 小雨: { voice_name: "v", path: "a.mp3" } }),
  { path: "资产/道具/道具定义.json", content: "{ broken" },
];

describe("readDramaSemanticDocuments", () => {
  const read = readDramaSemanticDocuments(project, { ignoredAssets: "资产/已忽略资产.json" });

  it("routes each document to its reader and skips ones that do not parse", () => {
    expect(read.assetDefinitions.map((d) => [d.kind, d.name, d.voiceOnly])).toEqual([
      ["character", "林小雨", false],
      ["character", "旁白", true],
      ["character", "Lin Xiaoyu", false],
      ["character", "lin_xiaoyu", false],
      ["scene", "码头", false],
    ]);
    expect(read.videoPromptFiles.map((f) => f.sourcePath)).toEqual(["视频片段/EP01 视频提示词.json"]);
    expect(read.videoGroups.map((g) => [g.groupId, g.prompt])).toEqual([["EP01_G01", "雨夜"]]);
    expect(read.wardrobeSuggestions.map((s) => [s.episodeLabel, s.useDefaultClothing])).toEqual([
      ["EP04", false],
      ["EP02", true],
    ]);
  });

  it("suggests only names no definition, alias or ignore list covers", () => {
    const suggestions = newAssetSuggestions({
      scenes: read.storyboardScenes,
      definitions: read.assetDefinitions,
      ignored: read.ignoredNewAssets,
    });
    expect(suggestions).toEqual([
      {
        id: "character:阿杰",
        kind: "character",
        name: "阿杰",
        episodeLabels: ["EP02", "EP04"],
        sceneIds: ["EP02_SC01", "EP04_SC01"],
      },
      { id: "scene:雨巷", kind: "scene", name: "雨巷", episodeLabels: ["EP04"], sceneIds: ["EP04_SC01"] },
    ]);
  });

  it("offers non-narrator characters once each as narrator voices", () => {
    expect(
      narratorVoiceCandidates({ definitions: read.assetDefinitions, characterVoices: read.characterVoices }),
    ).toEqual([
      { name: "Lin Xiaoyu", hasVoice: false },
      { name: "林小雨", hasVoice: true },
    ]);
  });

  it("an episode asking for a costume change is pending until a wardrobe file or image exists", () => {
    const input = { suggestions: read.wardrobeSuggestions, wardrobes: read.wardrobeSummaries };
    expect(pendingWardrobeEpisodes({ ...input, filePaths: ["资产/换装/history/EP04_换装.json"] })).toHaveLength(1);
    expect(pendingWardrobeEpisodes({ ...input, filePaths: ["资产/换装/EP04_换装.json"] })).toEqual([]);
    expect(pendingWardrobeEpisodes({ ...input, filePaths: ["资产/换装/林小雨_EP04.png"] })).toEqual([]);
    expect(pendingWardrobeEpisodes({ ...input, filePaths: ["wardrobe_part4.json"] })).toEqual([]);
  });
});

describe("parseWardrobeSummaries", () => {
  it("reads tolerant members and joins the body views when no clothing is given", () => {
    const [wardrobe] = parseWardrobeSummaries(
      {
        character_wardrobe: [
          {
            角色: "林小雨",
            start_sc: "EP03_SC02",
            full_body_front: "白衬衫",
            侧面: "马尾",
            reuseExisting: "需要",
            复用服装: "EP01_SC03",
            output_path: ["资产/换装/a.png"],
            wardrobe_prompt: "雨衣",
          },
          { clothing: "no name" },
        ],
      },
      "资产/换装/wardrobe_part3.json",
    );
    expect(wardrobe).toMatchObject({
      part: 3,
      characterName: "林小雨",
      fromScene: "EP03_SC02",
      toScene: "EP03_SC02",
      clothing: "白衬衫；马尾",
      prompt: "雨衣",
      reuseExisting: true,
      reuseSource: "EP01_SC03",
      imagePathHints: ["资产/换装/a.png"],
    });
  });
});
