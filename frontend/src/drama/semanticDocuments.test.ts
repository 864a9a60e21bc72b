import { describe, expect, it } from "vitest";
import { definitionKindOf, parseAssetDefinitions } from "./assetDefinitions";
import { parseStoryboardScenes } from "./storyboardScenes";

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
