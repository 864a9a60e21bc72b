import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../bridge";
import { configCandidates, detectConfigEntry, detectWorkbenchEntry, isAssetEditOpening } from "./dramaFiles";

const index = (...paths: string[]): WorkspaceEntry[] =>
  paths.map((path) => ({ path, name: path.split("/").pop()!, isDir: false, size: null, modifiedAt: "t" }));

describe("drama configuration and workbench detection", () => {
  it.each([
    [
      "the project document wins over an older plan",
      ["production-plan.json", ".mirevak/project.json"],
      ".mirevak/project.json",
    ],
    [
      "an older plan at the root when there is no project document",
      ["a/b.txt", "production-plan.json"],
      "production-plan.json",
    ],
    [
      "names are tried in their order, not the index order",
      ["x/manifest.json", "y/project-config.json"],
      "y/project-config.json",
    ],
    ["case does not matter", [".Mirevak/Project.JSON"], ".Mirevak/Project.JSON"],
    ["a json path naming both config and project", ["docs/project/my-config.json"], "docs/project/my-config.json"],
    ["nothing fitting", ["config.json", "readme.md"], null],
  ])("config: %s", (_case, paths, expected) => {
    expect(detectConfigEntry(index(...paths))?.path ?? null).toBe(expected);
  });

  it("reads the project document first, then the detected file, without blanks or repeats", () => {
    expect(configCandidates("./production-plan.json")).toEqual([
      ".mirevak/project.json",
      "production-plan.json",
      "project_config.json",
      "project-config.json",
      "manifest.json",
    ]);
  });

  it.each([
    [["workbench.json", ".mirevak/workbench-definition.json"], ".mirevak/workbench-definition.json"],
    [["a/.mirevak/my-workbench.json"], "a/.mirevak/my-workbench.json"],
    [["notes/workbench.md"], null],
  ])("workbench from %j", (paths, expected) => {
    expect(detectWorkbenchEntry(index(...paths))?.path ?? null).toBe(expected);
  });

  it.each([
    ["我想让 AI 辅助我把角色「林小雨」变得：", true],
    ['i want ai to help make prop "Red umbrella":', true],
    ['I want AI to help make scene "A "quoted" name":', false],
    ["我想让 AI 辅助我把角色「林小雨」变得：更高", false],
  ])("asset change opening %j is %s", (text, expected) => {
    expect(isAssetEditOpening(text)).toBe(expected);
  });
});
