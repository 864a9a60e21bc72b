import { describe, expect, it } from "vitest";
import { workspaceEntries } from "../../bridge/recordFixtures";
import { recordNames as canvasRecordNames } from "../../canvas/tolerantJson";
import { definitionRecords, normalizeAssetName, recordNames } from "./assetRecords";
import { redrawAssetStatusFilePaths, redrawStoryboardAttention, redrawTargetAssetProgress } from "./assetStatus";

describe("asset names", () => {
  it.each([
    [" Alice.png ", "alice"],
    ["李·雷 (主角)", "李雷主角"],
    ["Café_Noir.jpeg", "cafénoir"],
    ["a.b.c", "abc"],
    ["map.ab.json", "mapab"],
    ["x.longext", "xlongext"],
    ["__", ""],
  ])("normalizeAssetName(%j) = %j", (input, expected) => expect(normalizeAssetName(input)).toBe(expected));

  it("lists names in member order without blanks or repeats", () => {
    expect(recordNames({ aliases: ["Al", " "], id: "c1", name: " Alice ", 名称: "Alice", title: 3 })).toEqual([
      "Alice",
      "c1",
      "Al",
    ]);
  });

  it("goes by the names the canvases read a record by", () => {
    const record = { role_name: "Lei", sourceName: "Li Lei", location_name: "Harbour", aliases: ["Lei Lei"] };
    expect(recordNames(record)).toEqual(["Li Lei", "Lei", "Harbour", "Lei Lei"]);
    expect(recordNames(record)).toEqual(canvasRecordNames(record));
  });

  it.each([
    ["a list", "character", [{ name: "A" }, "x", { name: "B" }], ["A", "B"]],
    ["rows and kind lists", "scene", { rows: [{ name: "A" }], sets: { s1: { name: "B" }, n: 1 } }, ["A", "B"]],
    ["another kind's list is not read", "prop", { characters: [{ name: "A" }] }, []],
    ["the object itself", "prop", { name: "Sword" }, ["Sword"]],
  ])("records of %s", (_name, kind, doc, names) => {
    expect(definitionRecords(kind as "character", doc).map((r) => r.name)).toEqual(names);
  });
});

const characters = (rows: unknown[]) => JSON.stringify({ characters: rows });

describe("redrawTargetAssetProgress", () => {
  const entries = workspaceEntries([
    "目标资产/角色/图片/alice_主图.png",
    "目标资产/角色/图片/Bo-keyframe.webp",
    "目标资产/角色/图片/Robertson reference sheet.png",
    "目标资产/场景/图片/castle.png",
    "视频分析/分析结果/eve.png",
    "目标资产/角色/review/eve.png",
    "art/dan.png",
  ]);

  it("counts records with a matching image, an image member, or a long enough contained name", () => {
    const files = {
      "目标资产/角色/角色定义.json": characters([
        { name: "Alice" },
        { name: "Bo" },
        { name: "Rob" },
        { name: "Robert" },
        { name: "Eve" },
        { name: "Dan", image_path: "./ART/Dan.png" },
        { name: "alice" },
        { name: "Skip", status: "Ignored" },
        { name: "Mute" },
        {},
      ]),
      "目标资产/已忽略资产.json": JSON.stringify({ characters: ["mute"] }),
    };
    // Alice, Bo, Robert (in "robertsonreferencesheet"), Dan by member; Rob too short, Eve only in skipped folders.
    expect(redrawTargetAssetProgress({ entries, files })).toEqual({ generated: 4, total: 7 });
  });

  it("gives nothing without any definition file", () => {
    expect(redrawTargetAssetProgress({ entries, files: { "notes.json": "{}" } })).toBeNull();
  });

  it("uses the first present definition candidate", () => {
    const files = {
      "转绘后内容/目标资产/角色/角色定义.json": characters([{ name: "X" }, { name: "Y" }]),
      "target-assets/characters/character-definitions.json": characters([{ name: "Alice" }]),
    };
    expect(redrawTargetAssetProgress({ entries, files })).toEqual({ generated: 1, total: 1 });
  });
});

describe("redrawAssetStatusFilePaths", () => {
  it("lists definitions, the preferred ignore file, storyboards and wardrobe files once", () => {
    const entries = workspaceEntries([
      "目标资产/角色/角色定义.json",
      "target-assets/scenes/scene-definitions.json",
      "目标资产/已忽略资产.json",
      ".mirevak/runs/storyboard_missing_reference_ignores.json",
      "目标分镜/storyboard-EP01.json",
      "目标资产/换装/EP01_换装.json",
      "目标资产/角色/图片/a.png",
    ]);
    expect(redrawAssetStatusFilePaths(entries)).toEqual([
      "目标资产/角色/角色定义.json",
      "target-assets/scenes/scene-definitions.json",
      "目标资产/已忽略资产.json",
      ".mirevak/runs/storyboard_missing_reference_ignores.json",
      "目标分镜/storyboard-EP01.json",
      "目标资产/换装/EP01_换装.json",
    ]);
  });
});

describe("redrawStoryboardAttention", () => {
  const files = {
    "目标资产/角色/角色定义.json": characters([{ name: "Alice", aliases: ["小艾"] }]),
    ".mirevak/runs/storyboard_missing_reference_ignores.json": JSON.stringify({ props: ["Cup"] }),
    "目标分镜/storyboard-EP02.json": JSON.stringify({
      use_default_clothing: "否",
      scenes: [
        { scene_id: " s2 ", characters: ["小艾", "旁白", "Zed", "Guard_EP1_SC2_EP1_SC2"], props: "cup" },
        { id: 7, character: { name: "zed" }, location: ["Castle Hall"], items: [42] },
      ],
    }),
    "目标分镜/storyboard-EP1.json": JSON.stringify({
      useDefaultClothing: false,
      chapters: [{ shots: [{ shotId: "a1", roles: "Zed" }] }],
    }),
    "目标分镜/storyboard-EP10.json": JSON.stringify({ use_default_clothing: true, scenes: [] }),
    "目标资产/换装/EP01_换装.json": JSON.stringify({ wardrobes: [] }),
  };

  it("collects unknown names per kind with their episodes and scenes", () => {
    expect(redrawStoryboardAttention(files).newAssets).toEqual([
      { kind: "character", name: "Zed", episodeLabels: ["EP01", "EP02"], sceneIds: ["7", "a1", "s2"] },
      { kind: "scene", name: "Castle Hall", episodeLabels: ["EP02"], sceneIds: ["7"] },
      { kind: "prop", name: "42", episodeLabels: ["EP02"], sceneIds: ["7"] },
    ]);
  });

  it("asks for wardrobe where default clothing is declined and no wardrobe file exists", () => {
    expect(redrawStoryboardAttention(files).wardrobe).toEqual([{ episodeLabel: "EP02" }]);
  });
});
