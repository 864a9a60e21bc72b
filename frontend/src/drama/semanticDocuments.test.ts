import { describe, expect, it } from "vitest";
import { definitionKindOf, parseAssetDefinitions } from "./assetDefinitions";
import { addIgnoredAssets, emptyIgnoredAssets, parseProjectArtifacts } from "./projectArtifacts";
import { parseStoryboardScenes } from "./storyboardScenes";
import { isVideoGroupDocument, keepPromptFiles, parseVideoGroups, parseVideoPromptFile } from "./videoGroups";
import { normalizeClipPath, parseLastFrameIndex, parseVideoIndex } from "./videoIndex";
import { parseCharacterVoices, parseNarratorVoices } from "./voices";

describe("asset definitions", () => {
  it.each([
    ["资产/角色/角色定义.json", "character"],
    ["ASSETS/SCRIPT/SETS.JSON", "scene"],
    ["资产/道具/道具定义.json", "prop"],
    ["custom/people.json", "character"],
    ["资产/角色/other.json", null],
  ])("%s holds %s definitions", (path, kind) => {
    expect(definitionKindOf(path, { character: "custom/people.json" })).toBe(kind);
  });

  it("reads a plain list like one under characters, dropping entries without a name", () => {
    const entries = [
      {
        role_name: " 林小雨 ",
        id: "lin",
        aliases: "小雨、雨儿",
        alias: ["lin"],
        appearance: "短发",
        scene_number: "EP01_SC01, EP01_SC02",
        appearances: [{ shot_or_group_id: "EP02_G01" }, { sceneId: "EP01_SC01" }],
        image: "资产/角色/林小雨.png",
        three_view: ["资产/角色/多视图/林小雨.png"],
        参考图: { path: "ref.jpg" },
      },
      { description: "no name" },
      "not an object",
    ];
    const [fromList] = parseAssetDefinitions(entries, "character", "a.json");
    expect(parseAssetDefinitions({ characters: entries }, "character", "a.json")).toEqual([fromList]);
    expect(fromList).toMatchObject({
      id: "a.json:0",
      name: "林小雨",
      lookupNames: ["林小雨", "lin", "小雨", "雨儿"],
      description: "短发",
      sceneRefs: ["EP01_SC01", "EP01_SC02", "EP02_G01"],
      imagePathHints: [
        { path: "资产/角色/林小雨.png", role: "main" },
        { path: "资产/角色/多视图/林小雨.png", role: "turnaround" },
        { path: "ref.jpg", role: "reference" },
      ],
      voiceOnly: false,
    });
  });

  it.each([
    [{ role_name: "旁白", generate_main_image: false }, true],
    [{ name: "Narrator", generateTurnaround: "否" }, true],
    [{ name: "旁白" }, false],
    [{ name: "阿杰", role_type: "Voice-Only" }, true],
    [{ name: "阿杰", voice_only: "yes" }, true],
    [{ name: "阿杰", generate_main_image: false }, false],
  ])("voice-only of %j is %s", (entry, voiceOnly) => {
    expect(parseAssetDefinitions([entry], "character", "a.json")[0].voiceOnly).toBe(voiceOnly);
  });

  it("reads scenes and props under their own keys and descriptions", () => {
    expect(parseAssetDefinitions({ sets: [{ set_name: "码头", env_desc: "雾" }] }, "scene", "s.json")[0]).toMatchObject(
      {
        name: "码头",
        description: "雾",
      },
    );
    expect(
      parseAssetDefinitions({ prop_assets: [{ canonical_name: "伞", usage: "遮雨" }] }, "prop", "p.json")[0],
    ).toMatchObject({ name: "伞", description: "遮雨", voiceOnly: false });
  });
});

describe("storyboard scenes", () => {
  it("numbers scenes from the document's episode unless they carry a full id", () => {
    const document = {
      chapters: [
        { scenes: [{ scene_id: "ep3_sc07", title: "开场", duration: "12秒", roles: "林小雨、阿杰" }] },
        { scenes: [{ scene_number: 4, location: ["码头"], 道具: "伞" }, { name: "无编号" }] },
      ],
    };
    expect(parseStoryboardScenes(document, "分镜/storyboard_EP03.json")).toEqual([
      {
        sceneId: "EP3_SC07",
        part: 3,
        title: "开场",
        duration: 12,
        characters: ["林小雨", "阿杰"],
        scenes: [],
        props: [],
        sourcePath: "分镜/storyboard_EP03.json",
      },
      expect.objectContaining({ sceneId: "EP03_SC04", scenes: ["码头"], props: ["伞"] }),
      expect.objectContaining({ sceneId: "EP03_SC03", title: "无编号" }),
    ]);
  });

  it.each([
    ["voice_scenes_out_part2.json", 1],
    ["notes.json", 0],
  ])("%s gives %i scenes", (path, count) => {
    expect(parseStoryboardScenes({ scenes: [{ title: "a" }] }, path)).toHaveLength(count);
  });
});

describe("voices", () => {
  it("reads character voices from objects and texts, skipping config_info", () => {
    const document = {
      character_voice_mapping: {
        林小雨: { voice_name: "温柔女声", audio_path: "a.mp3" },
        阿杰: "低沉男声",
        老王: { reference_video_path: "v.mp4", source: "upload" },
        config_info: { voice_name: "x" },
        " ": "y",
      },
    };
    expect(
      parseCharacterVoices(document, "m.json").map((v) => [v.characterName, v.voiceName, v.source, v.assetPath]),
    ).toEqual([
      ["林小雨", "温柔女声", "mirevak", "a.mp3"],
      ["阿杰", "低沉男声", "mirevak", ""],
      ["老王", "", "upload", "v.mp4"],
    ]);
  });

  it.each([
    [{ source_character: "林小雨", source: "upload" }, "character"],
    [{ voice_source: "Reuse character" }, "character"],
    [{ confirmedVoiceSource: "用户上传" }, "upload"],
    [{ source: "seed" }, "independent"],
    [{ seed_audio_prompt: "沉稳" }, "independent"],
    [{ source: "other" }, ""],
  ])("narrator voice %j comes from %j", (entry, kind) => {
    const [voice] = parseNarratorVoices({ narratorVoiceMapping: { 旁白: entry, 空: "text" } }, "n.json");
    expect(voice.voiceSourceKind).toBe(kind);
  });
});

describe("video index", () => {
  it.each([
    ["C:\\proj\\视频片段\\视频\\EP01\\a.mp4", "视频片段/视频/EP01/a.mp4"],
    ["/x/output/videos/b.mp4", "output/videos/b.mp4"],
    ["/x/视频片段/c.mp4", "视频片段/c.mp4"],
    ["ep01_sc01.mp4", "视频片段/视频/ep01_sc01.mp4"],
    ["last_frames/g1.png", "视频片段/视频/last_frames/g1.png"],
    ["clip.mov", "视频片段/视频/clip.mov"],
    ["other/clip.mov", "other/clip.mov"],
  ])("normalises %s", (path, normalised) => {
    expect(normalizeClipPath(path)).toBe(normalised);
  });

  it("maps upper-cased scene ids and group keys to clip paths", () => {
    expect(parseVideoIndex({ ep01_sc01: "a.mp4", bad: 3 }, "i.json")).toEqual([
      { sceneId: "EP01_SC01", videoPath: "视频片段/视频/a.mp4", sourcePath: "i.json" },
    ]);
    expect(parseLastFrameIndex({ G1: { video_path: "b.mp4" }, G2: "c.mp4" }, "l.json")).toEqual([
      { groupKey: "G1", videoPath: "视频片段/视频/b.mp4", sourcePath: "l.json" },
    ]);
  });
});

describe("project artifacts", () => {
  it("fills ids and labels from what the entry has", () => {
    const { artifacts, relationships } = parseProjectArtifacts(
      {
        artifacts: [{ localPath: "a.png", type: "image", part: "EP01" }, { title: "T" }, "x"],
        relationships: [{ source: "a.png", target_id: "b", type: "derived" }, { from: "a" }],
      },
      "f.json",
    );
    expect(artifacts.map((a) => [a.id, a.label, a.kind, a.episode])).toEqual([
      ["a.png", "a.png", "image", "EP01"],
      ["f.json:artifact:1", "T", "", ""],
    ]);
    expect(relationships).toEqual([
      { id: "f.json:relationship:0", from: "a.png", to: "b", kind: "derived", sourcePath: "f.json" },
    ]);
  });

  it("collects ignored names per kind, normalised", () => {
    const ignored = addIgnoredAssets({ character: "林 小雨、阿杰", prop: [{ name: "雨伞" }] }, emptyIgnoredAssets());
    expect([...ignored.character]).toEqual(["林小雨", "阿杰"]);
    expect([...ignored.prop]).toEqual(["雨伞"]);
    expect(ignored.scene.size).toBe(0);
  });
});

describe("video groups and prompts", () => {
  const runsCopy = parseVideoPromptFile(
    { groups: [{ groupId: "GROUP01", prompt: "runs" }] },
    ".mirevak/runs/video_group_prompt_part1.json",
  );
  const workflowFile = parseVideoPromptFile(
    { "1": "雨夜", "2": { video_prompt: "码头" }, "3": {} },
    "视频片段/EP01 视频提示词.json",
  );

  it("keeps the episode-named prompt file over a run's copy", () => {
    expect(workflowFile?.promptCount).toBe(2);
    expect(keepPromptFiles([runsCopy!, workflowFile!])).toEqual([workflowFile]);
    expect(parseVideoPromptFile({ a: { other: 1 } }, "EP02视频提示词.json")).toBeNull();
  });

  it("builds group ids from the key and takes the kept file's prompt", () => {
    const groups = parseVideoGroups(
      {
        "1": ["EP01_SC01", "EP01_SC02"],
        "2": { scene_ids: "EP01_SC03", prompt: "own" },
        第三组: { shots: [] },
        extra: { group: "EP01_SC04", prompt: "p" },
      },
      "视频片段/分组方案/EP01 视频分组方案.json",
      [workflowFile!],
    );
    expect(groups.map((g) => [g.groupId, g.sceneIds, g.prompt])).toEqual([
      ["EP01_G01", ["EP01_SC01", "EP01_SC02"], "雨夜"],
      ["EP01_G02", ["EP01_SC03"], "码头"],
      ["EP01_extra", ["EP01_SC04"], "p"],
    ]);
  });

  it.each([
    ["EP01 视频分组方案.json", true],
    ["video_group_part2.json", true],
    ["video_group_prompt_part2.json", false],
    ["EP01 视频提示词.json", false],
  ])("%s is a grouping plan: %s", (path, isPlan) => {
    expect(isVideoGroupDocument(path)).toBe(isPlan);
  });
});
