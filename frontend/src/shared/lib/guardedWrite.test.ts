import { describe, expect, it } from "vitest";
import type { WorkspaceFilePreview } from "../../bridge";
import { guardedWrite, type WorkspaceFiles } from "./guardedWrite";

const file = (content: string, modifiedAt: string): WorkspaceFilePreview => ({
  path: "a.json",
  content,
  size: content.length,
  createdAt: "t0",
  modifiedAt,
  previewKind: "json",
  editable: true,
});

/** One file on a pretend disk, with a log of the writes that reached it. */
function disk(initial: WorkspaceFilePreview, failRead = false) {
  let current = initial;
  const writes: string[] = [];
  const files: WorkspaceFiles = {
    read: async () => {
      if (failRead) throw new Error("gone");
      return current;
    },
    write: async (_path, content) => {
      writes.push(content);
      current = file(content, "t9");
      return current;
    },
  };
  return { files, writes };
}

describe("guardedWrite", () => {
  const read = file('{"a": 1}', "t1");

  it("writes when the file is still what was read", async () => {
    const { files, writes } = disk(read);
    const result = await guardedWrite(files, read, '{"a": 2}');
    expect(result).toMatchObject({ kind: "written", file: { content: '{"a": 2}' } });
    expect(writes).toEqual(['{"a": 2}']);
  });

  it.each([
    ["another writer changed the content", file('{"a": 1, "agent": true}', "t1")],
    ["the modification time moved on with the same text", file('{"a": 1}', "t2")],
  ])("writes nothing and returns the current file when %s", async (_case, onDisk) => {
    const { files, writes } = disk(onDisk);
    const result = await guardedWrite(files, read, '{"a": 2}');
    expect(result).toEqual({ kind: "changed", current: onDisk });
    expect(writes).toEqual([]);
  });

  it("writes nothing when the file cannot be read again", async () => {
    const { files, writes } = disk(read, true);
    await expect(guardedWrite(files, read, "x")).rejects.toThrow("gone");
    expect(writes).toEqual([]);
  });
});
