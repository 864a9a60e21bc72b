import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../bridge";
import { createSearch, filterSearch, prepareSearch, searchItems } from "./projectFileSearch";
import { buildFileTree, shownProjectEntries, type TreeNode } from "./projectFileRules";
import { formatFileSize } from "./workspaceRecords";

const entry = (path: string, isDir = !/\.\w+$/.test(path)): WorkspaceEntry => ({
  name: path.split("/").pop()!,
  path,
  isDir,
  size: 10,
  modifiedAt: "",
});
const plain = { projectType: null, workflowSkillPath: null };
const names = (nodes: TreeNode[]) => nodes.map((n) => n.name);

describe("which files the tree shows", () => {
  const paths = [
    ".mirevak/settings.json",
    "剧本/EP01.md",
    "合成/EP01_raw-concat.mp4",
    "合成/EP01.mp4",
    "outputs/x.md",
    "目标资产/角色/张三.png",
    "目标资产/manifest.json",
    "原片/cache/a.mp4",
    "原片/a.mp4",
    "notes/.hidden.md",
    "notes/a.md",
  ];
  const entries = paths.map((p) => entry(p));
  it.each([
    [
      "a plain project: everything not hidden",
      plain,
      [
        "剧本/EP01.md",
        "合成/EP01_raw-concat.mp4",
        "合成/EP01.mp4",
        "outputs/x.md",
        "目标资产/角色/张三.png",
        "目标资产/manifest.json",
        "原片/cache/a.mp4",
        "原片/a.mp4",
        "notes/a.md",
      ],
    ],
    [
      "a drama project: its folders, without scratch videos",
      { projectType: "drama-gen", workflowSkillPath: null },
      ["剧本/EP01.md", "合成/EP01.mp4"],
    ],
    [
      "a canonical redraw project: its folders, without internal files",
      { projectType: "video-redraw", workflowSkillPath: null },
      ["合成/EP01_raw-concat.mp4", "合成/EP01.mp4", "目标资产/角色/张三.png"],
    ],
    [
      "a legacy redraw project by its skill",
      { projectType: null, workflowSkillPath: "./skills/mirevak-drama-localization-pipeline/SKILL.md" },
      ["原片/a.mp4"],
    ],
  ])("%s", (_name, project, expected) => {
    expect(shownProjectEntries(project, entries).map((e) => e.path)).toEqual(expected);
  });

  it("takes an untyped project with the app's project file for a drama project", () => {
    const shown = shownProjectEntries(plain, [...entries, entry(".mirevak/project.json")]);
    expect(shown.map((e) => e.path)).toEqual(["剧本/EP01.md", "合成/EP01.mp4"]);
  });
});

describe("the file tree", () => {
  it("orders a canonical redraw folder by its layout, unknown names after", () => {
    const entries = [
      "目标资产",
      "目标资产/其他",
      "目标资产/道具",
      "目标资产/角色",
      "目标资产/场景",
      "目标资产/换装",
    ].map((p) => entry(p, true));
    const [root] = buildFileTree(entries, "canonical");
    expect(names(root.children)).toEqual(["场景", "角色", "换装", "道具", "其他"]);
  });

  it("shows a legacy folder under its new name and in the legacy order", () => {
    const entries = [entry("生成产物", true), entry("原片", true), entry("转绘方案", true)];
    expect(names(buildFileTree(entries, "legacy"))).toEqual(["原片", "转绘方案", "结果"]);
  });

  it("puts folders first, sorts naturally and counts the files below each folder", () => {
    const tree = buildFileTree(
      ["a/EP10.md", "a/EP2.md", "a/sub/x.md", "a/sub", "a", "b.md"].map((p) => entry(p)),
      null,
    );
    expect(names(tree)).toEqual(["a", "b.md"]);
    expect(names(tree[0].children)).toEqual(["sub", "EP2.md", "EP10.md"]);
    expect(tree[0].fileCount).toBe(3);
  });
});

describe("project file search", () => {
  const project = (id: string, name: string) => ({ id, name, path: `/w/${name}` }) as never;
  const items = searchItems([
    {
      project: project("p1", "Alpha"),
      entries: [entry("分镜/EP01.json"), entry("分镜", true), entry(".mirevak/EP01.json")],
    },
    { project: project("p2", "Beta"), entries: Array.from({ length: 200 }, (_, i) => entry(`clips/ep${i}.mp4`)) },
  ]);
  const prepared = prepareSearch(items);

  it.each([
    ["ep0", "分镜/EP01.json"],
    ["  ALPHA ", "分镜/EP01.json"],
    ["/w/beta", "clips/ep0.mp4"],
  ])("%s matches case-insensitively", (query, first) => {
    expect(filterSearch(prepared, query).shown[0].entry.path).toBe(first);
  });

  it("never lists the app's folder or folders, and shows at most 80 of all matches", () => {
    const all = filterSearch(prepared, "");
    expect(all.count).toBe(201);
    expect(all.shown).toHaveLength(80);
    expect(filterSearch(prepared, ".mirevak").count).toBe(0);
  });

  it("answers while typing as a fresh search does, also after deleting or replacing text", () => {
    const search = createSearch(prepared);
    for (const query of ["e", "ep", "ep1", "ep12", "ep1", "", "ALPHA", "alpha/", "ep01", "beta", "x", "ep"])
      expect(search(query), query).toEqual(filterSearch(prepared, query));
  });
});

it.each([
  [0, ""],
  [-5, ""],
  [null, ""],
  [1023, "1023 B"],
  [1536, "2 KB"],
  [5 * 1024 * 1024 + 1, "5.0 MB"],
])("size %s shows as %j", (size, text) => {
  expect(formatFileSize(size)).toBe(text);
});
