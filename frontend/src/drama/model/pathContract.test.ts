import { describe, expect, it } from "vitest";
import { episodeNumberOf } from "./episodeNumber";
import { dramaDefaultPaths, readDramaPathContract } from "./pathContract";

const file = (doc: unknown) => ({ path: ".mirevak/project.json", content: JSON.stringify(doc) });

describe("readDramaPathContract", () => {
  it.each([
    ["no file", null, "zh-CN"],
    ["unparsable file", { path: "p", content: "{nope" }, "zh-CN"],
    ["structureContract language", file({ structureContract: { pathLanguage: "en-US" } }), "en-US"],
    [
      "structureContract wins over top level",
      file({ structureContract: { pathLanguage: "ZH-Hans" }, pathLanguage: "en" }),
      "zh-CN",
    ],
    ["top-level language", file({ pathLanguage: "EN" }), "en-US"],
    ["guessed from English paths", file({ paths: { storyboardParts: "storyboards" } }), "en-US"],
    ["Chinese segment wins the guess", file({ paths: { a: "video-clips/x", b: "资产/y" } }), "zh-CN"],
    ["unknown language falls back to a guess", file({ pathLanguage: "fr", paths: { a: "/screenplay/" } }), "en-US"],
  ])("%s", (_name, input, language) => {
    const contract = readDramaPathContract(input);
    expect(contract.pathLanguage).toBe(language);
    expect(contract.paths.assets).toBe(dramaDefaultPaths[language as "zh-CN" | "en-US"].assets);
  });

  it("overlays text-only maps, normalised, and ignores a map with any non-text value", () => {
    const contract = readDramaPathContract(
      file({ paths: { covers: " \\封面\\成品/ ", extra: "x" }, pathRules: { mergedVideoPattern: "a", bad: 3 } }),
    );
    expect(contract.paths.covers).toBe("封面/成品");
    expect(contract.paths.extra).toBe("x");
    expect(contract.pathRules.mergedVideoPattern).toBe("合成/EPXX/EPXX.mp4");
  });
});

describe("episodeNumberOf", () => {
  it.each([
    ["剧本/EP01.txt", 1],
    ["a/episode 007_x.json", 7],
    ["视频片段/视频/ep12/GROUP01_a.mp4", 12],
    ["剧本/第 3 集.txt", 3],
    ["剧本/script_part04.md", 4],
    ["deep/EP1234.txt", null],
    ["step1_out.json", null],
    ["keep/EP5x.txt", 5],
  ])("%s → %s", (path, expected) => {
    expect(episodeNumberOf(path)).toBe(expected);
  });
});
