import { describe, expect, it } from "vitest";
import {
  buildCanvasNavigation,
  localisedValue,
  matchOption,
  scriptEpisodeNumbers,
  type NavigationInput,
} from "./navigation";

const texts: NavigationInput["texts"] = {
  language: "en",
  projectTitle: "P canvas",
  assets: "Assets",
  assetsDescription: "",
  redrawAssetsDescription: "",
  overview: "Overview",
  overviewDescription: "",
  episodeMenu: "Episodes",
  redrawEpisodeMenu: "Episodes",
  redrawSegmentMenu: "Segments",
  dramaSubtitle: "drama",
  redrawSubtitle: "redraw",
  genericSubtitle: "generic",
  episodeDescription: (n) => `Episode ${n}`,
  redrawEpisodeDescription: (c) => c,
  redrawSegmentDescription: (s) => s,
};

const input = (over: Partial<NavigationInput> = {}): NavigationInput => ({
  projectId: "p1",
  projectType: "drama-gen",
  projectWorkflowSkillPath: "",
  workflowSkillPath: "",
  source: null,
  scriptEpisodes: [],
  redrawVariant: null,
  redrawEpisodes: [],
  redrawSegments: [],
  texts,
  ...over,
});

const ids = (nav: ReturnType<typeof buildCanvasNavigation>) => nav.options.map((o) => o.id);
const nav = (navigation: unknown[], over: Partial<NavigationInput> = {}) =>
  buildCanvasNavigation(input({ source: JSON.stringify({ navigation }), ...over }));

describe("canvas navigation", () => {
  it("finds script episodes only in the script folders", () => {
    const paths = [
      "剧本/EP3.txt",
      "剧本/EP12_part1.txt",
      "screenplay/ep12.txt",
      "剧本/EP0.txt",
      "其他/EP4.txt",
      "scripts/EP7.txt",
    ];
    expect(scriptEpisodeNumbers(paths, "scripts")).toEqual([3, 7, 12]);
  });

  it("builds the drama menu from script episodes, else EP01 to EP60", () => {
    const none = buildCanvasNavigation(input());
    expect(none.id).toBe("drama:p1:default");
    expect(ids(none)).toHaveLength(61);
    expect(ids(none).slice(0, 3)).toEqual(["assets", "ep01", "ep02"]);
    const some = buildCanvasNavigation(input({ scriptEpisodes: [3, 12] }));
    expect(ids(some)).toEqual(["assets", "ep03", "ep12"]);
    expect(some.defaultOptionId).toBe("assets");
  });

  it("falls back to the overview for other workflows and broken navigation files", () => {
    for (const source of [null, "not json", "[]", JSON.stringify({ navigation: [] })]) {
      const result = buildCanvasNavigation(input({ projectType: "general", source }));
      expect(ids(result)).toEqual(["overview"]);
    }
  });

  it.each([
    ["an implicit range", [{ type: "episodeRange" }], {}, 60, "episodes:ep60"],
    ["no dynamic episodes without scripts", [{ type: "dynamicEpisodes" }], {}, 61, "ep60"],
    ["an end capped at 500", [{ type: "episodeRange", end: 900 }], {}, 500, "episodes:ep500"],
    ["a pad clamped to 4", [{ type: "episodeRange", pad: 7, end: 3 }], {}, 3, "episodes:ep0003"],
  ])("reads a configured section: %s", (_name, navigation, over, count, last) => {
    const result = nav(navigation, over);
    expect(result.options).toHaveLength(count);
    expect(result.options.at(-1)!.id).toBe(last);
  });

  it("reads configured items, quick jump and default", () => {
    const result = nav(
      [
        { type: "item", id: " assets ", label: { zh: "资产", en: "Assets" }, icon: "package" },
        { type: "dynamicEpisodes", quickJumpSize: "0", descriptionTemplate: "Ep {{ number }}" },
        { type: "episodeRange" },
      ],
      { scriptEpisodes: [2] },
    );
    expect(result.defaultOptionId).toBe("assets");
    expect(result.episodeSection?.quickJumpSize).toBe(1);
    expect(result.options.map((o) => [o.id, o.description])).toEqual([
      ["assets", ""],
      ["episodes:ep02", "Ep 2"],
    ]);
    expect(result.id).toBe("configured:p1:1:2:default:default");
    expect(nav([{ type: "item", id: "a" }]).defaultOptionId).toBe("a");
  });

  it("localises values by interface language", () => {
    expect(localisedValue({ zh: "资产", en: "Assets" }, "zh-CN", "x")).toBe("资产");
    expect(localisedValue({ fr: "Actifs" }, "en", "x")).toBe("Actifs");
    expect(localisedValue({}, "en", "x")).toBe("x");
  });

  it("keeps a chosen episode across new episodes by its number", () => {
    const before = buildCanvasNavigation(input({ scriptEpisodes: [5] }));
    const after = nav([{ type: "dynamicEpisodes" }], { scriptEpisodes: [5, 13] });
    expect(matchOption(before.options[1], after.options)?.id).toBe("episodes:ep05");
    expect(matchOption(before.options[0], after.options)).toBeNull();
  });
});
