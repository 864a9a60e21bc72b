import { describe, expect, it } from "vitest";
import { fileEntries as entries } from "./testEntries";
import { buildLegacyEpisodes, legacyAssetCounts } from "./legacyEpisodes";

describe("older redraw layout", () => {
  it("makes episodes from stage files and episode folders, each file in its stage", () => {
    const episodes = buildLegacyEpisodes(
      entries(
        "转绘方案/EP03/提示词/prompt_drafts.json",
        "转绘方案/EP03/分段/generation_units.json",
        "原片分析/EP01/notes.txt",
        "结果/成片/EP03.mp4",
        "素材/EP09/x.png",
      ),
    );
    expect(
      episodes.map((e) => [e.code, e.stages.prompts.length, e.stages.groups.length, e.stages.merge.length]),
    ).toEqual([
      ["EP01", 0, 0, 0],
      ["EP03", 1, 1, 1],
    ]);
  });

  it("counts the asset files of each kind", () => {
    expect(
      legacyAssetCounts(
        entries("结果/资产/角色/a.png", "结果/资产/角色/b.png", "结果/资产/道具/c.png", "结果/资产/x.png"),
      ),
    ).toEqual({ character: 2, scene: 0, prop: 1 });
  });
});
