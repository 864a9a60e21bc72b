import i18next from "i18next";
import { describe, expect, it } from "vitest";
import "../../locales/i18n";
import type { WorkspaceEntry } from "../../bridge";
import { readDramaPathContract } from "../model/pathContract";
import { buildDramaPanelModel } from "../panel/panelModel";
import { labelWithCount, sectionActions, storyboardGuide } from "./workbenchActions";

// Texts as their keys with the values, so the tests read what was asked for.
const t = (key: string, values?: Record<string, unknown>) =>
  `${key.split(".").pop()}${values ? JSON.stringify(values) : ""}`;
const entries = (...paths: string[]): WorkspaceEntry[] =>
  paths.map((path) => ({ path, name: path.split("/").pop()!, isDir: false, size: 1, modifiedAt: "t" }));
const panelOf = (paths: string[]) => buildDramaPanelModel(entries(...paths), [], readDramaPathContract(null));

describe("labelWithCount", () => {
  it.each([
    ["处理新增资产", 3, "处理新增资产（3）"],
    ["Process new assets", 3, "Process new assets (3)"],
    ["Process new assets", 0, "Process new assets"],
  ])("%s with %i", (label, count, expected) => {
    expect(labelWithCount(label, count)).toBe(expected);
  });
});

describe("storyboard guide", () => {
  it("reports storyboards that exist and drafts a request for the missing parts", () => {
    const guide = storyboardGuide(panelOf(["剧本/EP01.txt", "剧本/EP02.txt", "剧本/EP03.txt", "分镜/EP01.json"]), t);
    expect(guide.metadata).toMatchObject({
      guide: "storyboard-generation",
      existingParts: ["EP01"],
      missingParts: ["EP02", "EP03"],
      scriptParts: ["EP01", "EP02", "EP03"],
      storyboardSources: ["分镜/EP01.json"],
    });
    expect(guide.message.split("\n")).toEqual([
      "actionGenerateStoryboardsGuideIntro",
      'actionGenerateStoryboardsGuideExisting{"parts":"EP01"}',
      'actionGenerateStoryboardsGuideMissing{"parts":"EP02、EP03"}',
      "actionGenerateStoryboardsGuideOutro",
    ]);
    expect(guide.composerDraft).toBe('actionGenerateStoryboardsDraftMissing{"parts":"EP02、EP03"}');
  });

  it("says when the script has no parts yet", () => {
    const guide = storyboardGuide(panelOf([]), t);
    expect(guide.message).toContain("actionGenerateStoryboardsGuideNoScriptParts");
    expect(guide.composerDraft).toBe("actionGenerateStoryboardsDraft");
  });
});

describe("merge action", () => {
  const mergeGuide = (paths: string[]) => sectionActions(panelOf(paths), t).merge[0].guide!;
  it.each([
    [
      "without clips it only hints, leaving the composer empty",
      [],
      { composerInlineHint: true },
      "actionMergeVideoUnavailableHint",
    ],
    ["with a clip it drafts the merge", ["视频片段/视频/EP01/group01_a.mp4"], {}, "actionMergeVideoDraft"],
  ])("%s", (_case, paths, extra, draft) => {
    const guide = mergeGuide(paths);
    expect(guide.metadata).toEqual({ guide: "merge-video", composerOnly: true, ...extra });
    expect(guide.composerDraft).toBe(draft);
  });
});

describe("help of the storyboard actions", () => {
  it.each(["en", "zh"])("explains new assets and wardrobe changes in %s", async (language) => {
    await i18next.changeLanguage(language);
    const actions = sectionActions(panelOf([]), i18next.t);
    const helps = Object.fromEntries(actions.storyboards.map((a) => [a.id, a.help]));
    for (const id of ["process-new-assets", "generate-wardrobe"]) {
      expect(helps[id]?.label).toBeTruthy();
      expect(helps[id]?.content).toBeTruthy();
      expect(`${helps[id]?.label} ${helps[id]?.content}`).not.toMatch(/agent\.desktop|Help/);
    }
    if (language === "en") {
      expect(helps["process-new-assets"]?.label).toBe("Why are there new assets?");
      expect(helps["generate-wardrobe"]?.label).toBe("Why are wardrobe changes added?");
    }
  });
});
