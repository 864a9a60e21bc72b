import { describe, expect, it, vi } from "vitest";
import { projectDisk, UNREADABLE } from "./projectDiskFixture";
import {
  decodeText,
  encodeText,
  guardedWrite,
  projectFiles,
  readTextFile,
  textFormOf,
  UnreadableFileError,
  type AbsentFile,
  type ReadStamp,
  type TextForm,
} from "./textFile";

const invoke = vi.hoisted(() => vi.fn(async () => ({})));
vi.mock("../../bridge", async (original) => ({ ...(await original<object>()), invokeCommand: invoke }));

const BOM = "\uFEFF";

describe("a text file's form", () => {
  it.each<[string, string, TextForm]>([
    ["plain", "a\nb\n", { bom: false, lineEnd: "\n" }],
    ["with a byte-order mark", `${BOM}a\nb\n`, { bom: true, lineEnd: "\n" }],
    ["CRLF", "a\r\nb\r\n", { bom: false, lineEnd: "\r\n" }],
    ["both", `${BOM}a\r\nb\r\n`, { bom: true, lineEnd: "\r\n" }],
    ["mostly CRLF", "a\r\nb\r\nc\n", { bom: false, lineEnd: "\r\n" }],
    ["mostly LF", "a\r\nb\nc\n", { bom: false, lineEnd: "\n" }],
  ])("is read from a %s text and written back the same", (_name, raw, form) => {
    expect(textFormOf(raw)).toEqual(form);
    expect(decodeText(raw)).not.toMatch(/\r\n|^\uFEFF/);
    const uniform = encodeText(decodeText(raw), form);
    expect(encodeText(uniform, form)).toBe(uniform);
    if (raw === uniform) expect(encodeText(decodeText(raw), form)).toBe(raw);
  });

  it("takes text given in any form into the file's own", () => {
    expect(encodeText(`${BOM}x\r\ny\n`, { bom: false, lineEnd: "\r\n" })).toBe("x\r\ny\r\n");
  });
});

describe("a project's files through the native commands", () => {
  it.each([
    ["document", { asDocument: true }],
    ["preview", {}],
  ] as const)("are read and written within the %s limit", async (limit, asDocument) => {
    const files = projectFiles("p", limit);
    await files.read("a.json");
    await files.write("a.json", "{}", "v1");
    expect(invoke.mock.calls).toEqual([
      ["project_read_workspace_file", { projectId: "p", path: "a.json", ...asDocument }],
      [
        "project_write_workspace_file",
        { projectId: "p", path: "a.json", content: "{}", expectedVersion: "v1", ...asDocument },
      ],
    ]);
  });
});

describe("the guarded write", () => {
  it("writes in the form of the file it replaces and answers the new version", async () => {
    const disk = projectDisk({ "a.txt": `${BOM}one\r\ntwo\r\n` });
    const read = await readTextFile(disk.files, "a.txt");
    if (read.kind !== "text") throw new Error("not read");
    expect(read.text).toBe("one\ntwo\n");
    const result = await guardedWrite(disk.files, read.file, "one\ntwo\nthree\n");
    expect(result).toMatchObject({ kind: "written" });
    expect(disk.stored.get("a.txt")).toBe(`${BOM}one\r\ntwo\r\nthree\r\n`);
    // The answer is the base of the next save.
    if (result.kind !== "written") return;
    expect(await guardedWrite(disk.files, result.file, "four\n")).toMatchObject({ kind: "written" });
  });

  it.each([
    [
      "changed since the read",
      { "a.txt": "page" },
      (d: ReturnType<typeof projectDisk>) => d.stored.set("a.txt", "agent"),
    ],
    ["removed since the read", { "a.txt": "page" }, (d: ReturnType<typeof projectDisk>) => d.stored.delete("a.txt")],
  ])("writes nothing over a file %s and hands back what is there", async (_name, files, meanwhile) => {
    const disk = projectDisk(files);
    const read = await disk.files.read("a.txt");
    meanwhile(disk);
    const result = await guardedWrite(disk.files, read, "mine");
    expect(result.kind).toBe("changed");
    expect(disk.writes).toEqual([]);
    if (result.kind === "changed") expect(result.current?.content ?? null).toBe(disk.stored.get("a.txt") ?? null);
  });

  it("creates an absent file only while nothing has its name", async () => {
    const disk = projectDisk({});
    expect(await readTextFile(disk.files, "n.json")).toEqual({ kind: "absent", path: "n.json" });
    disk.stored.set("n.json", "agent's");
    const result = await guardedWrite(disk.files, { path: "n.json", absent: true }, "page's");
    expect(result).toMatchObject({ kind: "changed", current: { content: "agent's" } });
    expect(disk.stored.get("n.json")).toBe("agent's");
  });

  // Refused because the file is there, but what is there cannot be read: the reason is thrown, nothing written.
  it.each<[string, Record<string, string>, (d: ReturnType<typeof projectDisk>) => Promise<ReadStamp | AbsentFile>]>([
    ["made unreadable since the read", { "a.txt": "page" }, (d) => d.files.read("a.txt")],
    ["found absent, now there unreadable", {}, async () => ({ path: "a.txt", absent: true })],
  ])("throws why over a file %s", async (_name, files, base) => {
    const disk = projectDisk(files);
    const read = await base(disk);
    disk.stored.set("a.txt", UNREADABLE);
    const failure = await guardedWrite(disk.files, read, "mine").catch((caught: unknown) => caught);
    expect(failure).toBeInstanceOf(UnreadableFileError);
    expect(failure).toMatchObject({ path: "a.txt", reason: UNREADABLE.unreadable });
    expect(disk.writes).toEqual([]);
  });

  it("tells a file it cannot read from one that is not there", async () => {
    const disk = projectDisk({ "bad.json": UNREADABLE });
    expect(await readTextFile(disk.files, "bad.json")).toEqual({
      kind: "unreadable",
      path: "bad.json",
      error: UNREADABLE.unreadable,
    });
  });

  it("checks a stamp without a version against the file as it is now", async () => {
    const disk = projectDisk({ "a.txt": "agent" });
    const stale = { path: "a.txt", content: "page", modifiedAt: "t1" };
    expect(await guardedWrite(disk.files, stale, "mine")).toMatchObject({ kind: "changed" });
    expect(await guardedWrite(disk.files, { ...stale, content: "agent" }, "mine")).toMatchObject({ kind: "written" });
    expect(disk.stored.get("a.txt")).toBe("mine");
  });
});
