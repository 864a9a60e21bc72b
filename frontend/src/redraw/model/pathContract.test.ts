import { describe, expect, it } from "vitest";
import { episodeCode, readRedrawPathContract, renderPathRule, targetStoryboardPath } from "./pathContract";

const manifest = (doc: unknown) => ({ path: ".mirevak/project_manifest.json", content: JSON.stringify(doc) });

describe("readRedrawPathContract", () => {
  it.each([
    ["nothing", null, "zh-CN"],
    ["invalid JSON", { path: "m", content: "{" }, "zh-CN"],
    ["English paths with a slash", manifest({ paths: { targetCharacters: "target-assets/characters" } }), "en-US"],
    ["English path without a slash", manifest({ paths: { targetStoryboards: "target-storyboards" } }), "zh-CN"],
    [
      "declared zh-Hans wins over English paths",
      manifest({ structureContract: { pathLanguage: "zh-Hans" }, paths: { a: "target-assets/x" } }),
      "zh-CN",
    ],
    ["root language", manifest({ pathLanguage: " EN " }), "en-US"],
  ])("%s → %s", (_name, file, language) => {
    expect(readRedrawPathContract(file).pathLanguage).toBe(language);
  });

  it("overlays non-blank texts, adds new keys and reads the contract id", () => {
    const contract = readRedrawPathContract(
      manifest({
        structureContract: { id: " custom/v9 " },
        paths: { supplements: "  ", targetStoryboards: " 分镜成品 ", extra: "x", broken: 4 },
        pathRules: { finalVideoPattern: "成片/EPXX.mp4" },
      }),
    );
    expect(contract.contractId).toBe("custom/v9");
    expect(contract.paths).toMatchObject({ supplements: "补镜头", targetStoryboards: "分镜成品", extra: "x" });
    expect(contract.paths.broken).toBeUndefined();
    expect(contract.pathRules.finalVideoPattern).toBe("成片/EPXX.mp4");
    expect(readRedrawPathContract(null).contractId).toBe("redraw-project-structure/v3");
  });
});

describe("rendering rules", () => {
  const zh = readRedrawPathContract(null);
  const en = readRedrawPathContract(manifest({ pathLanguage: "en" }));
  it("renders episode codes and every placeholder", () => {
    expect([7, 12, 123].map(episodeCode)).toEqual(["EP07", "EP12", "EP123"]);
    expect(targetStoryboardPath(zh, 3)).toBe("目标分镜/storyboard-EP03.json");
    expect(renderPathRule(en, "supplementOutputPattern", { EPXX: "EP02", GROUPXX: "GROUP04", NN: "01" })).toBe(
      "pickup-shots/EP02/GROUP04-pickup-01.mp4",
    );
    expect(renderPathRule(zh, "characterTurnaroundPattern", { "{name}": "阿明" })).toBe(
      "目标资产/角色/三视图/阿明_多视图.png",
    );
    expect(renderPathRule(zh, "finalVideoPattern", { EPXX: "EP05" })).toBe("合成/EP05/EP05.mp4");
  });
});
