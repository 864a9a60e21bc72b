import { describe, expect, it, vi } from "vitest";
import type { WorkspaceEntry } from "../bridge";
import { INDEX_LIMIT, indexProjectFiles, type ProjectIndexSource } from "./projectIndex";

const entry = (path: string, isDir: boolean): WorkspaceEntry => ({
  name: path.split("/").pop()!,
  path,
  isDir,
  size: null,
  modifiedAt: "",
});

/** A project folder tree as listings: folder path -> children ("/" ends a folder's name). */
function treeSource(tree: Record<string, string[]>, collect?: () => Promise<WorkspaceEntry[]>) {
  const listed: string[] = [];
  const source: ProjectIndexSource = {
    collectWorkspaceIndex: collect ?? (() => Promise.reject(new Error("no index"))),
    listWorkspaceEntries: async (_id, path = "") => {
      listed.push(path);
      return (tree[path] ?? []).map((child) => {
        const isDir = child.endsWith("/");
        const name = child.replace(/\/$/, "");
        return entry(path ? `${path}/${name}` : name, isDir);
      });
    },
  };
  return { source, listed };
}

describe("project index", () => {
  it("uses the native index when it answers, sorted naturally", async () => {
    const { source, listed } = treeSource({}, async () => [entry("EP10.md", false), entry("EP2.md", false)]);
    expect((await indexProjectFiles("p", undefined, source)).map((e) => e.path)).toEqual(["EP2.md", "EP10.md"]);
    expect(listed).toEqual([]);
  });

  it("walks when the native index fails: never-walked folders and the depth limit are listed, not entered", async () => {
    const deep = Array.from({ length: 10 }, (_, i) => `d${i}`);
    const tree: Record<string, string[]> = { "": ["node_modules/", "d0/", "a.md"], node_modules: ["x.js"] };
    deep.forEach((_, i) => (tree[deep.slice(0, i + 1).join("/")] = i < 9 ? [`${deep[i + 1]}/`] : []));
    const { source, listed } = treeSource(tree);
    const paths = (await indexProjectFiles("p", undefined, source)).map((e) => e.path);
    expect(paths).toContain("node_modules");
    expect(listed).not.toContain("node_modules");
    // The folder eight levels down is entered; the one nine levels down is listed only.
    expect(listed).toContain(deep.slice(0, 8).join("/"));
    expect(paths).toContain(deep.slice(0, 9).join("/"));
    expect(listed).not.toContain(deep.slice(0, 9).join("/"));
  });

  it("enters the workflow folders first and stops in the middle of a folder at the limit", async () => {
    const many = Array.from({ length: INDEX_LIMIT + 10 }, (_, i) => `f${i}.txt`);
    const { source, listed } = treeSource({ "": ["zz/", "资产/", "big/"], 资产: ["a.png"], big: many, zz: ["z.md"] });
    const paths = await indexProjectFiles("p", undefined, source);
    expect(listed.slice(0, 2)).toEqual(["", "资产"]);
    expect(paths).toHaveLength(INDEX_LIMIT);
    expect(listed).not.toContain("zz");
  });

  it("walks at once with a skip test, neither keeping nor entering skipped entries", async () => {
    const collect = vi.fn(async () => []);
    const { source, listed } = treeSource({ "": [".mirevak/", "a.md"], ".mirevak": ["x.json"] }, collect);
    const paths = await indexProjectFiles("p", (e) => e.path.startsWith(".mirevak"), source);
    expect(paths.map((e) => e.path)).toEqual(["a.md"]);
    expect(collect).not.toHaveBeenCalled();
    expect(listed).toEqual([""]);
  });
});
