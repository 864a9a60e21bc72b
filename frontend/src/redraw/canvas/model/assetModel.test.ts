import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../../../bridge/records";
import { buildRedrawAssetConfirmation } from "../../assetConfirmation";
import { readRedrawPathContract } from "../../model/pathContract";
import { buildRedrawVoicePlan } from "../../voicePlan";
import { buildRedrawAssetModel } from "./assetModel";
import {
  readAssetVisibility,
  redrawNavigatorSections,
  visibleRedrawAssets,
  wardrobeCharacterLinks,
} from "./assetCanvasSupport";

const contract = readRedrawPathContract(null);
const entry = (path: string, modifiedAt = "2026-01-01T00:00:00Z"): WorkspaceEntry =>
  ({ name: path.slice(path.lastIndexOf("/") + 1), path, isDir: false, size: 1, modifiedAt }) as WorkspaceEntry;

const confirmationOf = (rows: unknown[]) =>
  buildRedrawAssetConfirmation([
    { path: "转绘方案/全剧/asset_confirmation.json", content: JSON.stringify({ assets: rows }) },
  ]);

const model = (paths: string[], rows: unknown[] = [], voiceFiles: { path: string; document: unknown }[] = []) =>
  buildRedrawAssetModel({
    entries: paths.map((path) => entry(path)),
    confirmation: confirmationOf(rows),
    voicePlan: buildRedrawVoicePlan(voiceFiles),
    wardrobeFiles: [],
    contract,
  });

describe("buildRedrawAssetModel", () => {
  it("gives a confirmed character its main image, 3-view, episodes and source evidence", () => {
    const { characters } = model(
      [
        "目标资产/角色/图片/林晓.png",
        "目标资产/角色/图片/林晓_三视图.png",
        "视频分析/分析结果/原片资产/原片角色/林晓.jpg",
      ],
      [{ kind: "character", targetName: "林晓", sourceName: "阿晓", episodes: "EP1、第3集", segments: "EP01-GU02" }],
    );
    expect(characters).toHaveLength(1);
    const [lin] = characters;
    expect(lin).toMatchObject({ name: "林晓", sourceName: "阿晓", episodeIds: ["EP01", "EP03"], meta: "confirmed" });
    expect(lin.targetMain?.path).toBe("目标资产/角色/图片/林晓.png");
    expect(lin.targetTurnaround?.path).toBe("目标资产/角色/图片/林晓_三视图.png");
    expect(lin.source?.path).toBe("视频分析/分析结果/原片资产/原片角色/林晓.jpg");
  });

  it.each([
    ["zh-CN", "目标资产/角色/图片/林晓.png", "目标资产/角色/三视图/林晓.png", "目标资产/角色/图片/周岚.png"],
    [
      "en-US",
      "target-assets/characters/images/林晓.png",
      "target-assets/characters/turnarounds/林晓.png",
      "target-assets/characters/images/周岚.png",
    ],
    [
      "flat",
      "assets/characters/林晓/main.png",
      "assets/characters/林晓/turnaround.png",
      "assets/characters/周岚/a.png",
    ],
  ])(
    "names the characters of the %s layout by their own names, each with its images",
    (language, main, sheet, other) => {
      const manifest = { path: ".mirevak/project_manifest.json", content: JSON.stringify({ pathLanguage: language }) };
      const { characters } = buildRedrawAssetModel({
        entries: [main, sheet, other].map((path) => entry(path)),
        confirmation: confirmationOf([]),
        voicePlan: buildRedrawVoicePlan([]),
        wardrobeFiles: [],
        contract: readRedrawPathContract(language === "flat" ? null : manifest),
      });
      expect(characters.map((c) => [c.name, c.targetMain?.path, c.targetTurnaround?.path ?? null])).toEqual([
        ["林晓", main, sheet],
        ["周岚", other, null],
      ]);
    },
  );

  it("keeps unconfirmed drafts out once the workflow confirmed character paths", () => {
    const rows = [{ kind: "character", targetName: "林晓", canonicalAssetPath: "目标资产/角色/图片/林晓.png" }];
    const withPaths = model(["目标资产/角色/图片/林晓.png", "目标资产/角色/图片/路人甲.png"], rows);
    expect(withPaths.characters.map((c) => c.name)).toEqual(["林晓"]);
    const withoutRows = model(["目标资产/角色/图片/路人甲.png"]);
    expect(withoutRows.characters.map((c) => c.name)).toEqual(["路人甲"]);
  });

  it("binds voices: a confirmed plan names the method, more than three segments require a fixed voice", () => {
    const plan = {
      path: ".mirevak/redraw/character_voice_plan.json",
      document: {
        selectionStatus: "confirmed",
        confirmationId: "c1",
        scopeHash: "h",
        confirmedScopeHash: "h",
        confirmationSource: "user",
        uploadedAudioCharacters: ["林晓"],
      },
    };
    const rows = [
      { kind: "character", targetName: "林晓", segments: "SEG1,SEG2,SEG3,SEG4" },
      { kind: "character", targetName: "周野", segments: "SEG1,SEG2,SEG3" },
    ];
    const { characters } = model(["目标资产/角色/图片/林晓.png", "目标资产/角色/图片/周野.png"], rows, [plan]);
    const byName = Object.fromEntries(characters.map((c) => [c.name, c.voiceBinding]));
    expect(byName["林晓"]).toMatchObject({ planMethod: "uploadedAudio", required: true, segmentCount: 4 });
    expect(byName["周野"]).toMatchObject({ planMethod: "pending", required: false, segmentCount: 3 });
  });

  it("links a wardrobe to its character and lends it the character's pictures", () => {
    const result = model(["目标资产/角色/图片/林晓.png", "目标资产/换装/EP02/林晓_校服.png"]);
    const [wardrobe] = result.wardrobes;
    expect(wardrobe).toMatchObject({ characterName: "林晓", meta: "EP02", episodeIds: ["EP02"] });
    expect(wardrobeCharacterLinks(result).get(wardrobe.id)).toBe(result.characters[0].id);
  });
});

describe("asset canvas support", () => {
  const assets = model(["a", "b", "c", "d", "e"].map((n) => `目标资产/场景/图片/场景${n}.png`));

  it.each([
    ["nothing stored: the first four", null, 4],
    ["a stored list replaces the default, unknown ids and repeats dropped", "STORED", 2],
    ["a stored value of another shape counts as nothing", JSON.stringify(["x"]), 4],
    ["unreadable text counts as nothing", "{", 4],
  ])("%s", (_, stored, shown) => {
    const ids = assets.scenes.map((a) => a.id);
    const text =
      stored === "STORED" ? JSON.stringify({ visible: { scenes: [ids[4], ids[0], ids[4], "gone"] } }) : stored;
    const visibility = readAssetVisibility(text, assets);
    expect(visibleRedrawAssets(assets, visibility).scenes).toHaveLength(shown);
  });

  it("labels navigator items by the media they have and searches names and paths", () => {
    const [section] = redrawNavigatorSections(model(["目标资产/换装/EP01/林晓_校服.png"]));
    expect(section.section).toBe("wardrobes");
    expect(section.items[0].meta).toBe("target");
    expect(section.items[0].searchText).toContain("目标资产/换装/ep01/林晓_校服.png");
  });
});
