import { describe, expect, it } from "vitest";
import type { WorkflowProjectType } from "../bridge";
import type { Translate } from "../shared/lib/textKeys";
import {
  accentOf,
  conversationTypeLabel,
  DRAMA_FALLBACK_TYPE,
  folderName,
  isDramaPath,
  isLegacyPath,
  isRedrawPath,
  LEGACY_REDRAW_TYPE,
  offeredTypes,
  pickTypeForProject,
  presentType,
  UNIVERSAL_TYPE,
} from "./projectTypes";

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

describe("type presentation and picking", () => {
  // A list comes back as one marked entry, a text as its name.
  const t = ((key: string, options?: { returnObjects?: boolean }) =>
    options?.returnObjects ? [`${key}#1`] : key.replace("agent.desktop.", "")) as Translate;
  const talking: WorkflowProjectType = {
    ...DRAMA_FALLBACK_TYPE,
    id: "talking-show",
    title: "",
    workflowSkillPath: "x/SKILL.md",
    skillPaths: [],
  };
  const custom: WorkflowProjectType = {
    ...talking,
    id: "talking-show-2",
    title: "  Podcast ",
    highlights: [" ", "Two hosts"],
  };

  it.each([
    [UNIVERSAL_TYPE, "projectTemplateUniversal"],
    [DRAMA_FALLBACK_TYPE, "projectTemplateDrama"],
    [LEGACY_REDRAW_TYPE, "projectTemplateLegacyRedraw"],
    [talking, "projectTemplateTalking"],
    [custom, "Podcast"],
  ])("labels %j as %s", (type, label) => {
    expect(presentType(type, t).label).toBe(label);
  });

  it("uses a type's own highlights and the workflow description when it has none", () => {
    expect(presentType(custom, t)).toMatchObject({
      description: "projectTemplateWorkflowDescription",
      highlights: ["Two hosts"],
    });
  });

  const legacyPath = "agent-skills/mirevak-drama-localization-pipeline/SKILL.md";
  it.each<[string, { projectType?: string | null; workflowSkillPath?: string } | null, string | undefined, string]>([
    ["a legacy project type", { projectType: "drama-localization" }, undefined, "legacy-redraw"],
    ["a drama project type", { projectType: "drama_gen" }, undefined, "drama-gen"],
    ["a project without a type", { projectType: null }, undefined, "mirevak_studio"],
    ["a drama path without a project", null, "drama-gen/SKILL.md", "drama-gen"],
    ["a legacy path given for a plain project", { projectType: null }, legacyPath, "legacy-redraw"],
    [
      "a project on the legacy path, given another path",
      { workflowSkillPath: legacyPath },
      "SKILL.md",
      "legacy-redraw",
    ],
  ])("picks the type for %s", (_case, project, path, expected) => {
    expect(pickTypeForProject(offeredTypes([]), project, path)?.id).toBe(expected);
  });
});

describe("conversation type label", () => {
  const t = (key: string) => key.replace("agent.desktop.", "");
  const offered = offeredTypes([]);
  it.each([
    [{ projectType: "drama-localization" }, null, "projectTemplateLegacyRedraw"],
    [{ projectType: "video_redraw" }, null, "projectTemplateRedraw"],
    [{ projectType: "talking-show" }, null, "Talking Show"],
    [{ projectType: null }, "drama-gen/SKILL.md", "projectTemplateDrama"],
    [{ projectType: "drama-gen" }, null, null],
    [{ projectType: null }, null, null],
  ])("%j with path %j shows %j", (project, path, label) => {
    expect(conversationTypeLabel(offered, project, path, t)).toBe(label);
  });
});

describe("tab accent", () => {
  const type = (id: string, title = "", skillPaths: string[] = []): WorkflowProjectType => ({
    ...DRAMA_FALLBACK_TYPE,
    id,
    title,
    workflowSkillPath: skillPaths[0] ?? "custom/SKILL.md",
    skillPaths,
  });
  it.each([
    ["all-purpose", UNIVERSAL_TYPE, "universal"],
    ["drama fallback", DRAMA_FALLBACK_TYPE, "drama"],
    ["Voz studio", type("series", "Voz studio"), "drama"],
    ["短剧工坊", type("series", "短剧工坊"), "drama"],
    ["Video Restyle", type("redo", "Video Restyle", ["skills/reference-video/SKILL.md"]), "redraw"],
    ["口播讲解", type("talk", "口播讲解"), "talking"],
    ["Microphone tips", type("tips", "Microphone tips"), "talking"],
    ["电商广告", type("shop", "电商广告"), "commerce"],
    ["Notes", type("plain", "Notes"), null],
  ])("gives %s the accent %j", (_title, t, accent) => {
    expect(accentOf(t)).toBe(accent);
  });
});
