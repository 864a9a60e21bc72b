import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../canvas/media";
import type { DramaAssetPaths } from "./assetFiles";
import { buildDramaAssetModel, type DefinitionFile } from "./assetModel";

const paths: DramaAssetPaths = {
  characters: "资产/角色",
  characterTurnarounds: "资产/角色/多视图",
  characterReferenceVideos: "资产/角色/视频参考",
  characterVoices: "资产/角色/音色",
  narratorVoices: "资产/旁白/音色",
  narratorVoiceMapping: "资产/旁白/音色/narrator_voice_mapping.json",
  scenes: "资产/场景",
  props: "资产/道具",
  wardrobe: "资产/换装",
};

const files = (...list: string[]): WorkspaceEntry[] =>
  list.map((path) => ({ name: path.slice(path.lastIndexOf("/") + 1), path, isDir: false }));
const json = (path: string, value: unknown): DefinitionFile => ({ path, content: JSON.stringify(value) });

const characterNamed = (model: ReturnType<typeof buildDramaAssetModel>, name: string) =>
  model.characters.find((character) => character.name === name);

describe("buildDramaAssetModel characters", () => {
  it("gives the main image of the first file seen, in either layout", () => {
    const model = buildDramaAssetModel(files("资产/角色/李雷.png", "资产/角色/李雷/李雷_主图.png"), [], paths);
    expect(model.characters).toHaveLength(1);
    expect(characterNamed(model, "李雷")?.main?.path).toBe("资产/角色/李雷.png");
    expect(characterNamed(model, "李雷")?.fallbackMedia?.label).toBe("主图");
  });

  it.each([
    ["assets/characters/turnarounds/Lei-turnaround.png", "Lei", "turnaround", "三视图"],
    ["资产/角色/多视图/韩梅梅_三视图.png", "韩梅梅", "turnaround", "三视图"],
    ["资产/角色/视频参考/韩梅梅_参考视频.mp4", "韩梅梅", "video", "参考视频"],
    ["资产/角色/音色/韩梅梅.mp3", "韩梅梅", "voice", "音色"],
    ["assets/characters/Lei_main_ref.png", "Lei", "main", "主图"],
  ] as const)("%s is the %s's %s", (path, name, slot, label) => {
    const model = buildDramaAssetModel(files(path), [], paths);
    expect(characterNamed(model, name)?.[slot]).toMatchObject({ path, label });
  });

  it("finds a defined character again under its aliases and marks narrators", () => {
    const definitions = [
      json("资产/角色/角色定义.json", {
        characters: {
          a: { name: "李雷", aliases: ["Li Lei"] },
          b: { name: "旁白", generate_main_image: "否" },
          c: { name: "Voice", voice_only: true },
        },
      }),
    ];
    const model = buildDramaAssetModel(files("资产/角色/Li-Lei_ref.png"), definitions, paths);
    expect(model.characters.map((character) => [character.name, character.voiceOnlyNarrator])).toEqual(
      expect.arrayContaining([
        ["李雷", false],
        ["旁白", true],
        ["Voice", true],
      ]),
    );
    expect(characterNamed(model, "李雷")).toMatchObject({
      sourcePath: "资产/角色/角色定义.json",
      main: { path: "资产/角色/Li-Lei_ref.png" },
    });
  });

  it("gives a mapped narrator its voice and ignores unmapped narrator audio", () => {
    const mapping = json("资产/旁白/音色/narrator_voice_mapping.json", {
      narrator_voice_mapping: { 旁白: { prompt: "低沉男声", audio_path: "资产/旁白/音色/旁白.mp3" } },
    });
    const model = buildDramaAssetModel(files("资产/旁白/音色/其他.mp3", "资产/旁白/音色/旁白.mp3"), [mapping], paths);
    expect(model.characters).toHaveLength(1);
    expect(model.characters[0]).toMatchObject({
      name: "旁白",
      voiceOnlyNarrator: true,
      voicePrompt: "低沉男声",
      voiceSourceKind: "independent",
      voice: { path: "资产/旁白/音色/旁白.mp3", label: "音色" },
    });
  });
});

describe("buildDramaAssetModel wardrobes", () => {
  it("links a wardrobe image to a character already known, and draws it over the three-view", () => {
    const model = buildDramaAssetModel(
      files("资产/角色/多视图/李雷.png", "资产/换装/EP02_李雷_校服.png", "资产/换装/history/EP01_李雷_旧.png"),
      [],
      paths,
    );
    expect(model.wardrobes).toHaveLength(1);
    expect(model.wardrobes[0]).toMatchObject({
      characterName: "李雷",
      meta: "EP02",
      referenceImagePath: "资产/角色/多视图/李雷.png",
    });
    expect(characterNamed(model, "李雷")?.wardrobes.map((media) => media.path)).toEqual([
      "资产/换装/EP02_李雷_校服.png",
    ]);
  });

  it("merges a wardrobe record into the image it names and skips reused base clothing", () => {
    const definitions = [
      json("资产/换装/EP02换装.json", {
        wardrobes: [
          { name: "李雷", from_sc: "EP02 SC03", to_sc: "EP02 SC05", image_path: "资产/换装/EP02_李雷_校服.png" },
          { name: "李雷", reuse_existing: "yes", reuse_source: "默认服装" },
          { name: "韩梅梅", from_sc: "EP02 SC01", to_sc: "EP02 SC02" },
        ],
      }),
    ];
    const model = buildDramaAssetModel(files("资产/角色/李雷.png", "资产/换装/EP02_李雷_校服.png"), definitions, paths);
    expect(model.wardrobes.map((wardrobe) => [wardrobe.name, wardrobe.fromScene, wardrobe.sourcePath])).toEqual([
      ["韩梅梅 EP02 SC01 EP02 SC02", "EP02 SC01", "资产/换装/EP02换装.json"],
      ["EP02 李雷 校服", "EP02 SC03", "资产/换装/EP02换装.json"],
    ]);
    expect(model.wardrobes[1].lookupNames).toContain("李雷 EP02 SC03 EP02 SC05");
    expect(model.wardrobes[0].meta).toBe("EP02 SC01 -> EP02 SC02");
  });
});

describe("buildDramaAssetModel scenes and props", () => {
  it("joins records to images by hint or name and adds records without images", () => {
    const definitions = [
      json("资产/场景/场景定义.json", [
        { name: "教室" },
        { scene_name: "操场", image_path: "资产/场景/playground.png" },
      ]),
      json("资产/道具/道具定义.json", { props: [{ name: "钥匙", images: ["资产/道具/missing.png"] }] }),
      { path: "资产/场景/broken.json", content: "{" },
    ];
    const model = buildDramaAssetModel(
      files(
        "资产/场景/教室_参考图.png",
        "资产/场景/playground.png",
        "assets/env/old_street.png",
        "assets/props/prop_lamp.png",
      ),
      definitions,
      paths,
    );
    expect(model.scenes.map((scene) => [scene.name, scene.sourcePath, scene.meta])).toEqual(
      expect.arrayContaining([
        ["教室", "资产/场景/场景定义.json", ""],
        ["playground", "资产/场景/场景定义.json", ""],
        ["old street", "", "legacy"],
      ]),
    );
    expect(model.props.map((prop) => [prop.name, prop.media?.path ?? null])).toEqual(
      expect.arrayContaining([
        ["lamp", "assets/props/prop_lamp.png"],
        ["钥匙", null],
      ]),
    );
  });
});
