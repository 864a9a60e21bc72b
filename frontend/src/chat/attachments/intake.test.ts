// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ProjectRecord } from "../../bridge";
import { projectRecord } from "../../bridge/recordFixtures";
import { mergeAttachments } from "./attachmentKinds";
import { DEFAULT_USAGE_KINDS, mergeUploadIndex, recordDramaUpload, UPLOAD_INDEX_PATH } from "./dramaUploadIndex";
import {
  freeFileName,
  relativeToProject,
  takeInBrowserFile,
  takeInDroppedPath,
  takeInFile,
  type IntakeTarget,
} from "./takeInFile";

afterEach(() => vi.restoreAllMocks());

const upload = {
  path: ".mirevak/uploads/hero.png",
  name: "hero.png",
  size: 10,
  uploadedAt: "2026-12-14T00:00:00.000Z",
  sourceKind: "browser_file" as const,
  conversationId: "c1",
};

describe("drama upload index", () => {
  it("starts a new index with the default usage kinds", () => {
    const index = JSON.parse(mergeUploadIndex(null, upload)!);
    expect(index).toEqual({
      schemaVersion: 1,
      projectType: "drama-gen",
      uploads: [{ id: upload.path, ...upload, usageKind: "unclassified", status: "available" }],
      usageKinds: DEFAULT_USAGE_KINDS,
    });
  });

  it("puts the upload first, keeps an earlier entry's members and classification, and the document's own texts", () => {
    const stored = `{"note":{"2":"b","1":"a"},"uploads":[{"path":"old.png","bytes":98765432109876543210},{"tag":"x","path":".mirevak/uploads/hero.png","usageKind":"scene_asset","size":1}],"usageKinds":["mine"],"schemaVersion":1}`;
    const text = mergeUploadIndex(stored, upload)!;
    expect(text.endsWith("}\n")).toBe(true);
    expect(text).toContain('"bytes": 98765432109876543210');
    expect(text.indexOf('"2"')).toBeLessThan(text.indexOf('"1"'));
    const index = JSON.parse(text);
    expect(index.uploads.map((u: { path: string }) => u.path)).toEqual([upload.path, "old.png"]);
    expect(Object.keys(index.uploads[0]).slice(0, 4)).toEqual(["tag", "path", "usageKind", "size"]);
    expect(index.uploads[0]).toMatchObject({ usageKind: "scene_asset", size: 10, status: "available" });
    expect(index.usageKinds).toEqual(["mine"]);
    expect(Object.keys(index)).toEqual(["note", "uploads", "usageKinds", "schemaVersion", "projectType"]);
  });

  it.each(["{broken", "[]", '{"uploads":{}}'])("refuses to write over %s", (stored) => {
    expect(mergeUploadIndex(stored, upload)).toBeNull();
  });

  it.each([
    ["an index that exists but cannot be read is left alone", "unreadable", false, undefined],
    ["the older index is taken up when the new one is missing", "legacy", true, "old.png"],
    ["a missing index is started", "none", true, undefined],
  ] as const)("%s", async (_, state, written, keptPath) => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    vi.spyOn(console, "debug").mockImplementation(() => undefined);
    const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      if (cmd === "project_read_workspace_file") {
        if (state === "unreadable" && args.path === UPLOAD_INDEX_PATH) throw new Error("文件过大");
        if (state === "legacy" && args.path === "inputs/uploads/index.json")
          return { content: '{"uploads":[{"path":"old.png"}]}' };
        throw new Error("not found");
      }
      if (cmd === "project_get_local_file_metadata") {
        if (state === "unreadable") return { path: String(args.path) };
        throw new Error("not found");
      }
      if (cmd === "project_write_workspace_file") throw new Error("not found");
      return null;
    });
    expect(await recordDramaUpload(invoke, { id: "p", path: "/w/p" }, upload)).toBe(written);
    const create = invoke.mock.calls.find((c) => c[0] === "project_create_workspace_file");
    expect(create !== undefined).toBe(written);
    if (create) {
      expect(create[1]).toMatchObject({ fileName: "index.json", targetDirectory: ".mirevak/uploads" });
      const index = JSON.parse(
        new TextDecoder().decode(Uint8Array.from(atob(String(create[1].contentBase64)), (c) => c.charCodeAt(0))),
      );
      expect(index.uploads[1]?.path).toBe(keptPath);
    }
  });
});

const project: ProjectRecord = projectRecord({ id: "p", name: "Film", path: "/home/u/Film" });

describe("taking attachments in", () => {
  it.each([
    ["/home/u/Film", "/home/u/Film/a/b.png", "a/b.png"],
    ["/home/u/Film/", "/home/u/Film/b.png", "b.png"],
    ["/home/u/Film", "/home/u/film/b.png", null],
    ["/home/u/Film", "/home/u/Filmmaking/b.png", null],
    ["C:\\Work\\Film", "c:/work/film/b.png", "b.png"],
  ])("%s contains %s as %s", (root, file, expected) => {
    expect(relativeToProject(root, file)).toBe(expected);
  });

  it.each([
    ["image.png", [], "image.png"],
    ["image.png", ["image.png", "image (1).png"], "image (2).png"],
    ["notes", ["notes"], "notes (1)"],
    [".env", [".env"], ".env (1)"],
  ])("%s among %j is stored as %s", (name, taken, expected) => {
    expect(freeFileName(name, new Set(taken))).toBe(expected);
  });

  it("replaces an attachment of the same path only to gain a thumbnail", () => {
    const plain = { name: "a.png", path: "a.png" };
    const thumb = { ...plain, thumbnailUrl: "data:x" };
    expect(mergeAttachments([plain], [thumb])).toEqual([thumb]);
    expect(mergeAttachments([thumb], [{ ...plain, thumbnailUrl: "data:y" }])).toEqual([thumb]);
    expect(mergeAttachments([thumb], [plain, { name: "b", path: "b" }])).toEqual([thumb, { name: "b", path: "b" }]);
  });

  function nativeSide(listed: string[] = []) {
    return vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      switch (cmd) {
        case "project_list_workspace_entries":
          return listed.map((name) => ({ name }));
        case "project_create_workspace_file":
          return { path: [args.targetDirectory, args.fileName].filter(Boolean).join("/"), size: 3 };
        case "project_copy_file_into_workspace":
          return { path: "copied.mp4", size: 9 };
        case "project_read_workspace_file":
        case "project_get_local_file_metadata":
        case "project_write_workspace_file":
          throw new Error("not found");
        default:
          return null;
      }
    });
  }

  it("writes a pasted picture under a free name, records a drama upload and admits the picture for its preview", async () => {
    const invoke = nativeSide(["image.png"]);
    const target: IntakeTarget = { project, workflow: "drama", conversationId: "c1" };
    const file = Object.assign(new Blob([new Uint8Array([1, 2, 3])], { type: "image/png" }), { name: "image.png" });
    const attachment = await takeInBrowserFile(target, file, "attachment", invoke);
    expect(attachment).toEqual({
      name: "image (1).png",
      path: ".mirevak/uploads/image (1).png",
      previewUrl: "asset://localhost/home/u/Film/.mirevak/uploads/image%20(1).png",
    });
    const calls = invoke.mock.calls.map((c) => c[0]);
    expect(calls).toContain("project_create_workspace_file");
    expect(invoke.mock.calls.find((c) => c[0] === "project_create_workspace_file")![1]).toMatchObject({
      targetDirectory: ".mirevak/uploads",
      contentBase64: "AQID",
    });
    expect(calls.filter((c) => c === "project_create_workspace_file")).toHaveLength(2); // the file, then the new index
    expect(invoke).toHaveBeenCalledWith("project_allow_asset_file", {
      path: "/home/u/Film/.mirevak/uploads/image (1).png",
    });
  });

  it("uses a file inside the project where it is and copies one from outside to its folder", async () => {
    const invoke = nativeSide();
    const plain: IntakeTarget = { project, workflow: null, conversationId: null };
    expect(await takeInFile(plain, "/home/u/Film/docs/a.md", invoke)).toEqual({ name: "a.md", path: "docs/a.md" });
    expect(invoke).not.toHaveBeenCalledWith("project_copy_file_into_workspace", expect.anything());
    await takeInFile({ ...plain, workflow: "redraw" }, "/tmp/clip.mp4", invoke);
    expect(invoke).toHaveBeenCalledWith("project_copy_file_into_workspace", {
      projectId: "p",
      sourcePath: "/tmp/clip.mp4",
      targetDirectory: ".mirevak/uploads/redraw-source",
    });
  });

  const target: IntakeTarget = { project, workflow: null, conversationId: null };

  it("references a dropped folder where it is, and takes a dropped file into the project", async () => {
    const invoke = vi.fn(async (cmd: string, args: Record<string, unknown>) => {
      if (cmd === "project_get_local_file_metadata") return { path: args.path, isDir: args.path === "/home/u/Refs/" };
      if (cmd === "project_copy_file_into_workspace") return { path: "notes.md", size: 4 };
      return null;
    });
    expect(await takeInDroppedPath(target, "/home/u/Refs/", invoke)).toEqual({
      name: "Refs",
      path: "/home/u/Refs",
      externalPath: "/home/u/Refs",
      mode: "external_reference",
      isDirectory: true,
    });
    expect(invoke).not.toHaveBeenCalledWith("project_copy_file_into_workspace", expect.anything());
    expect(await takeInDroppedPath(target, "/tmp/notes.md", invoke)).toEqual({ name: "notes.md", path: "notes.md" });
    expect(invoke).toHaveBeenCalledWith("project_copy_file_into_workspace", {
      projectId: "p",
      sourcePath: "/tmp/notes.md",
      targetDirectory: null,
    });
  });

  it("takes in nothing when the dropped path cannot be read", async () => {
    const invoke = vi.fn(async () => {
      throw new Error("文件不存在");
    });
    await expect(takeInDroppedPath(target, "/gone.png", invoke)).rejects.toThrow("文件不存在");
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});
