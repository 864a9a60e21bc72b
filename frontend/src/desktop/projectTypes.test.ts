import { describe, expect, it } from "vitest";
import type { WorkflowProjectType } from "../bridge";
import { DRAMA_FALLBACK_TYPE, folderName, isDramaPath, isLegacyPath, isRedrawPath, offeredTypes } from "./projectTypes";

describe("offered project types", () => {
  it("offers the all-purpose type first and the drama fallback for an empty list", () => {
    expect(offeredTypes([]).map((t) => t.id)).toEqual(["mirevak_studio", "drama-gen"]);
  });

  it("offers nothing when the types could not be loaded", () => {
    expect(offeredTypes(null)).toEqual([]);
  });

  it("adds the drama fallback after loaded types without a drama path", () => {
    const talking: WorkflowProjectType = {
      ...DRAMA_FALLBACK_TYPE,
      id: "talking-show",
      workflowSkillPath: "koubo/SKILL.md",
    };
    expect(offeredTypes([talking]).map((t) => t.id)).toEqual(["mirevak_studio", "talking-show", "drama-gen"]);
  });
});

describe("skill paths", () => {
  it.each([
    ["drama-gen/SKILL.md", "drama"],
    ["workflow-skills/short-drama-gen/SKILL.md", "drama"],
    ["./agent-skills/redraw/SKILL.md", "redraw"],
    ["agent-skills\\mirevak-drama-localization-pipeline\\SKILL.md", "legacy"],
    ["SKILL.md", "none"],
  ])("%s is %s", (path, kind) => {
    const found = isDramaPath(path) ? "drama" : isRedrawPath(path) ? "redraw" : isLegacyPath(path) ? "legacy" : "none";
    expect(found).toBe(kind);
  });

  it.each([
    ["/home/u/Harbour film/", "Harbour film"],
    ["C:\\work\\clips\\", "clips"],
    ["C:\\", ""],
  ])("the folder of %j is named %j", (path, expected) => {
    expect(folderName(path)).toBe(expected);
  });
});
