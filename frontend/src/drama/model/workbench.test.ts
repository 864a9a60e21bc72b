import { describe, expect, it } from "vitest";
import { workspaceEntries as entriesOf } from "../../bridge/recordFixtures";
import { readWorkbenchDefinition, resolveWorkbenchSections } from "./workbench";

const t = (key: string) => key.replace("agent.desktop.dramaWorkspace.", "t:");
const definition = (doc: unknown) =>
  readWorkbenchDefinition({ path: ".mirevak/workbench.json", content: JSON.stringify(doc) });
const ids = (doc: unknown) => resolveWorkbenchSections(definition(doc), [], t).map((s) => s.id);

describe("readWorkbenchDefinition", () => {
  it("reads sections from layout, with aliases, dropping sections without an id", () => {
    const def = definition({
      title: "voz工作台",
      layout: {
        sections: [
          { key: "s", label: "L", hidden: "yes", type: "scripts", file_patterns: "*.txt" },
          { title: "no id" },
        ],
      },
    });
    expect(def).toEqual({
      schemaVersion: 1,
      title: "短剧短片工作台",
      description: "",
      sections: [
        {
          id: "s",
          title: "L",
          hidden: false,
          builtIn: "scripts",
          pathPrefixes: [],
          namePatterns: ["*.txt"],
          keywords: [],
        },
      ],
    });
    expect(readWorkbenchDefinition({ path: "w", content: "{" })).toBeNull();
    expect(readWorkbenchDefinition(null)).toBeNull();
  });
});

describe("resolveWorkbenchSections", () => {
  it.each([
    ["no definition", null, ["scripts", "assets", "storyboards", "videoGroups", "supplement", "merge", "cover"]],
    [
      "cover before artifacts hides artifacts",
      { sections: [{ id: "cover" }, { id: "artifacts" }] },
      ["cover", "scripts", "assets", "storyboards", "videoGroups", "supplement", "merge"],
    ],
    [
      "artifacts before the cover shows",
      { sections: [{ id: "Artifact" }] },
      ["artifacts", "scripts", "assets", "storyboards", "videoGroups", "supplement", "merge", "cover"],
    ],
    [
      "hidden finishing hides its three",
      { sections: [{ id: "finish", hidden: true }] },
      ["scripts", "assets", "storyboards", "videoGroups"],
    ],
    [
      "a hidden custom section is left out",
      {
        sections: [
          { id: "notes", paths: ["notes"], hidden: true },
          { id: "moodboard", keywords: "mood" },
        ],
      },
      ["moodboard", "scripts", "assets", "storyboards", "videoGroups", "supplement", "merge", "cover"],
    ],
    [
      "merge places the cover and ends the walk",
      { sections: [{ id: "Merge-Videos" }, { id: "scripts" }] },
      ["merge", "cover", "scripts", "assets", "storyboards", "videoGroups", "supplement"],
    ],
    [
      "contract and browser sections never show",
      { sections: [{ id: "metadata" }, { id: "file_browser" }, { id: "groups" }] },
      ["videoGroups", "scripts", "assets", "storyboards", "supplement", "merge", "cover"],
    ],
  ])("%s", (_name, doc, expected) => {
    expect(doc === null ? resolveWorkbenchSections(null, [], t).map((s) => s.id) : ids(doc)).toEqual(expected);
  });

  it("titles placed sections from the definition, except in a finishing group", () => {
    const sections = resolveWorkbenchSections(
      definition({
        sections: [
          { id: "scripts", title: "Texts" },
          { id: "finishing", title: "End" },
        ],
      }),
      [],
      t,
    );
    expect(sections.slice(0, 4).map((s) => [s.id, s.title])).toEqual([
      ["scripts", "Texts"],
      ["supplement", "t:supplementWorkspace"],
      ["merge", "t:mergeWorkspace"],
      ["cover", "t:coverWorkspace"],
    ]);
  });

  it("fills custom sections by prefix, glob and keyword", () => {
    const index = entriesOf([
      "notes/",
      "notes/a.md",
      "notes/b10.md",
      "notes/b2.md",
      "x/Plan.TXT",
      "y/music-list.csv",
      "z/other.bin",
    ]);
    const doc = {
      sections: [
        { id: "notes", title: "Notes", paths: ["notes"] },
        { id: "plans", namePatterns: ["p?an.txt"], keywords: "MUSIC" },
        { id: "empty" },
      ],
    };
    const custom = resolveWorkbenchSections(definition(doc), index, t).filter((s) => s.kind === "custom");
    expect(custom.map((s) => [s.id, s.title, s.kind === "custom" ? s.entries.map((e) => e.path) : []])).toEqual([
      ["notes", "Notes", ["notes/a.md", "notes/b2.md", "notes/b10.md"]],
      ["plans", "plans", ["x/Plan.TXT", "y/music-list.csv"]],
      ["empty", "empty", []],
    ]);
  });
});
