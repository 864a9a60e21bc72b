import { describe, expect, it } from "vitest";
import { assetNameKey, canvasMediaId, cleanAssetName, looseNameKey, normalizePath, sceneTokens } from "./names";

describe("cleanAssetName", () => {
  it.each([
    ["character_Li_Lei_ref_video", "Li Lei"],
    ["李雷_主图", "李雷"],
    ["李雷-三视图", "李雷"],
    ["Lei-turnaround", "Lei"],
    ["Lei multi-view", "Lei"],
    ["Lei_multiview", "Lei"],
    ["Lei_from_reference_video", "Lei"],
    ["Lei Main-Reference", "Lei"],
    // at most four suffixes are removed
    ["Lei_video_voice_audio_ref_thumbnail", "Lei video"],
    ["  Han  Mei  ", "Han Mei"],
    ["Characterful", "Characterful"],
  ])("%s -> %s", (input, expected) => {
    expect(cleanAssetName(input)).toBe(expected);
  });
});

describe("keys and ids", () => {
  it("compares names by letters and digits only", () => {
    expect(assetNameKey("Li-Lei_主图")).toBe(assetNameKey("li lei"));
    expect(looseNameKey("Li Lei.png")).toBe("lilei");
    expect(canvasMediaId("image", "资产/角色/李雷.png")).toBe("image:资产/角色/李雷.png");
    expect(canvasMediaId("image", "主图")).toBe("image:主图");
    expect(normalizePath(" \\资产\\角色\\a.png ")).toBe("资产/角色/a.png");
  });

  it.each([
    ["EP02_SC05_李雷", ["ep2sc5", "ep2"]],
    ["ep3-sc12 to EP04", ["ep3sc12", "ep3", "ep4"]],
    ["no codes", []],
  ])("sceneTokens(%s)", (text, tokens) => {
    expect(sceneTokens(text)).toEqual(tokens);
  });
});
