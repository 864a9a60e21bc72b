import { describe, expect, it } from "vitest";
import type { WorkflowProjectType } from "../bridge";
import {
  classifyProject,
  completeWorkflowSkills,
  derivedWorkflowPath,
  dramaFilesFound,
  type ClassificationInput,
} from "./projectClassification";
import { DRAMA_FALLBACK_TYPE, LEGACY_REDRAW_TYPE, offeredTypes, UNIVERSAL_TYPE } from "./projectTypes";

const REDRAW = "agent-skills/redraw/SKILL.md";
const LEGACY = "agent-skills/mirevak-drama-localization-pipeline/SKILL.md";
const redrawType: WorkflowProjectType = {
  ...DRAMA_FALLBACK_TYPE,
  id: "video-restyle",
  title: "Video Restyle",
  workflowSkillPath: REDRAW,
  skillPaths: [REDRAW],
};
const none: ClassificationInput = {
  project: null,
  conversation: null,
  pendingWorkflowPath: null,
  selectedType: UNIVERSAL_TYPE,
  indexedPaths: null,
};

describe("classifying the current project", () => {
  it.each<[string, Partial<ClassificationInput>, { kind: string; effectivePath: string | null }]>([
    ["no project, all-purpose type", {}, { kind: "plain", effectivePath: null }],
    [
      "a new chat in a drama project sends the drama path",
      { project: { projectType: "drama-gen", workflowSkillPath: "drama-gen/SKILL.md" }, selectedType: null },
      { kind: "drama", effectivePath: "drama-gen/SKILL.md" },
    ],
    [
      "a drama type recorded without a path still sends the drama path",
      { project: { projectType: "short-drama-gen" }, selectedType: UNIVERSAL_TYPE },
      { kind: "drama", effectivePath: "drama-gen/SKILL.md" },
    ],
    [
      "an untyped project with drama files is a drama project",
      { project: { projectType: "" }, indexedPaths: ["src/a.txt", ".mirevak/workbench.json"] },
      { kind: "drama", effectivePath: "drama-gen/SKILL.md" },
    ],
    [
      "drama files do not make a redraw project a drama one",
      { project: { projectType: "redraw" }, indexedPaths: [".mirevak/project.json"] },
      { kind: "redraw", effectivePath: REDRAW },
    ],
    [
      "a legacy project type is legacy redraw whatever the conversation says",
      {
        project: { projectType: "drama-localization" },
        conversation: { workflowSkillPath: "drama-gen/SKILL.md" },
      },
      { kind: "legacy-redraw", effectivePath: LEGACY },
    ],
    [
      "a conversation started on the redraw skill makes a plain project canonical redraw",
      { project: {}, conversation: { workflowSkillPath: "./agent-skills/redraw/SKILL.md" } },
      { kind: "redraw", effectivePath: REDRAW },
    ],
    [
      "a pending legacy workflow of a new chat",
      { project: {}, pendingWorkflowPath: LEGACY, selectedType: LEGACY_REDRAW_TYPE },
      { kind: "legacy-redraw", effectivePath: LEGACY },
    ],
    [
      "a chosen redraw-like type implies the redraw path",
      { project: {}, selectedType: redrawType },
      { kind: "redraw", effectivePath: REDRAW },
    ],
    [
      "an open conversation of a drama project without a path is no drama chat",
      {
        project: { projectType: "drama-gen", workflowSkillPath: "drama-gen/SKILL.md" },
        conversation: { workflowSkillPath: null },
      },
      { kind: "plain", effectivePath: null },
    ],
    [
      "an open conversation with the drama path",
      { project: { projectType: "drama-gen" }, conversation: { workflowSkillPath: "drama-gen/SKILL.md" } },
      { kind: "drama", effectivePath: "drama-gen/SKILL.md" },
    ],
    [
      "a conversation of a project with its own workflow falls back to the project's path",
      {
        project: { projectType: "talking-show", workflowSkillPath: "koubo/SKILL.md" },
        conversation: { workflowSkillPath: "" },
      },
      { kind: "plain", effectivePath: "koubo/SKILL.md" },
    ],
  ])("%s", (_, input, expected) => {
    const result = classifyProject({ ...none, ...input });
    expect({ kind: result.kind, effectivePath: result.effectivePath }).toEqual(expected);
  });
});

describe("drama files", () => {
  it.each<[string, { projectType?: string; workflowSkillPath?: string } | null, string[] | null, boolean]>([
    ["no index known yet", { projectType: "drama-gen" }, null, false],
    ["a drama type with the project file", { projectType: "drama_gen" }, [".mirevak/project.json"], true],
    ["an untyped project with the artifacts file", {}, ["./.mirevak/artifacts.json"], true],
    ["other files only", {}, [".mirevak/other.json"], false],
    ["a project of another type", { projectType: "talking-show" }, [".mirevak/project.json"], false],
    [
      "an untyped project on another workflow",
      { workflowSkillPath: "koubo/SKILL.md" },
      [".mirevak/project.json"],
      false,
    ],
    ["no project", null, [".mirevak/project.json"], false],
  ])("%s", (_, project, index, found) => {
    expect(dramaFilesFound(project, index)).toBe(found);
  });
});

describe("a project's derived workflow path", () => {
  const offered = offeredTypes([redrawType]);
  it.each<[string, { projectType?: string; workflowSkillPath?: string }, boolean, string | null]>([
    ["a legacy path wins over the recorded type", { projectType: "redraw", workflowSkillPath: LEGACY }, false, LEGACY],
    ["a redraw type implies the canonical path", { projectType: "video_redraw" }, false, REDRAW],
    ["the recorded path otherwise", { workflowSkillPath: "koubo/SKILL.md" }, false, "koubo/SKILL.md"],
    ["drama files give the drama path", {}, true, "drama-gen/SKILL.md"],
    ["nothing known", {}, false, null],
  ])("%s", (_, project, dramaFiles, path) => {
    expect(derivedWorkflowPath(offered, project, dramaFiles)).toBe(path);
  });
});

describe("the skills a send carries", () => {
  const chosen = { name: "storyboard", path: "skills/storyboard/SKILL.md" };
  const redrawSkill = { name: "redraw", path: REDRAW };
  const legacySkill = { name: "mirevak-drama-localization-pipeline", path: LEGACY };
  it.each<[string, string | null, { name: string; path: string }[], string[]]>([
    ["no workflow keeps the choice", null, [chosen], ["storyboard"]],
    ["drama adds its skill", "drama-gen/SKILL.md", [chosen], ["storyboard", "drama-gen"]],
    ["the older drama path adds it too", "workflow-skills/short-drama-gen/SKILL.md", [], ["drama-gen"]],
    [
      "a chosen skill on the same path is not doubled",
      "drama-gen/SKILL.md",
      [{ name: "mine", path: ".\\Agent-Skills\\drama-gen\\SKILL.md" }],
      ["mine"],
    ],
    [
      "a chosen skill on the workflow's own path is not doubled",
      "workflow-skills/drama-gen/SKILL.md",
      [{ name: "mine", path: "workflow-skills/drama-gen/SKILL.md" }],
      ["mine"],
    ],
    ["legacy drops redraw skills", LEGACY, [chosen, redrawSkill], ["storyboard", legacySkill.name]],
    ["redraw drops legacy skills", REDRAW, [legacySkill, chosen], ["storyboard", "redraw"]],
    ["redraw keeps a chosen redraw skill once", REDRAW, [redrawSkill], ["redraw"]],
  ])("%s", (_, workflow, selected, names) => {
    expect(completeWorkflowSkills(workflow, selected).map((s) => s.name)).toEqual(names);
  });

  it("adds the workflow skills under their request paths", () => {
    expect(completeWorkflowSkills("drama-gen/SKILL.md", [])).toEqual([
      { name: "drama-gen", path: "agent-skills/drama-gen/SKILL.md" },
    ]);
  });
});
