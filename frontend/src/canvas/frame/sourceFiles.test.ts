import { describe, expect, it } from "vitest";
import { SourceFileCache, type SourceFileGroup } from "./sourceFiles";

const entry = (path: string, size = 1) => ({ name: path, path, isDir: false, size, modifiedAt: "2026-01-01" });

function reader(files: Record<string, string | Error>) {
  const calls: string[] = [];
  const read = async (path: string) => {
    calls.push(path);
    const value = files[path];
    if (value instanceof Error) throw value;
    return value ?? null;
  };
  return { calls, read };
}

describe("redraw source file reads", () => {
  it.each<[string, boolean, string[]]>([
    ["blank files are dropped from the text groups", true, ["a.json"]],
    ["only empty files are dropped from the segment group", false, ["a.json", "blank.json"]],
  ])("%s; failed and missing reads are left out", async (_, dropBlank, kept) => {
    const { read } = reader({ "a.json": "{}", "blank.json": "  \n", "empty.json": "", "bad.json": new Error("gone") });
    const group: SourceFileGroup = {
      name: "g",
      dropBlank,
      entries: ["a.json", "blank.json", "empty.json", "bad.json", "missing.json"].map((p) => entry(p)),
    };
    const files = await new SourceFileCache(read).load("p1", group);
    expect(files.map((f) => f.path)).toEqual(kept);
  });

  it("reads once per project and listing, and again when a file changed", async () => {
    const { calls, read } = reader({ "a.json": "{}" });
    const cache = new SourceFileCache(read);
    const group = { name: "g", dropBlank: true, entries: [entry("a.json")] };
    await Promise.all([cache.load("p1", group), cache.load("p1", group)]);
    expect(calls).toEqual(["a.json"]);
    await cache.load("p1", { ...group, entries: [entry("a.json", 2)] });
    await cache.load("p2", group);
    expect(calls).toEqual(["a.json", "a.json", "a.json"]);
    cache.clear();
    await cache.load("p1", group);
    expect(calls).toHaveLength(4);
  });

  it("keeps the previous files when a new read finds nothing", async () => {
    const files: Record<string, string> = { "a.json": "{}" };
    const cache = new SourceFileCache(reader(files).read);
    const group = { name: "g", dropBlank: true, entries: [entry("a.json")] };
    expect(await cache.load("p1", group)).toHaveLength(1);
    files["a.json"] = " ";
    const later = await cache.load("p1", { ...group, entries: [entry("a.json", 3)] });
    expect(later).toEqual([{ path: "a.json", content: "{}" }]);
  });
});
