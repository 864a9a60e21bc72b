import { describe, expect, it, vi } from "vitest";
import { attachmentReferenceLabel, folderReference, type ChatAttachment } from "./attachmentKinds";
import { MANIFEST_PATH, mergeManifest, recordAttachmentManifest } from "./attachmentManifest";
import { nodeOf } from "../../shared/lib/jsonTree";
import { replyWithAttachments } from "./replyText";

const file = (path: string): ChatAttachment => ({ name: path, path });

describe("attachment labels", () => {
  it("counts text and other files together, images apart", () => {
    const list = [file("a.md"), file("b.zip"), file("c.png"), folderReference("/data/refs/"), file("d.PNG?x=1")];
    expect(list.map((_, i) => attachmentReferenceLabel(list, i))).toEqual([
      "@file1",
      "@file2",
      "@image1",
      "@folder1",
      "@image2",
    ]);
    expect(attachmentReferenceLabel(list, 9)).toBe("@file1");
    expect(folderReference("C:\\work\\refs\\")).toMatchObject({
      name: "refs",
      path: "C:/work/refs",
      mode: "external_reference",
    });
  });
});

describe("a reply to an older task", () => {
  it("is the text alone without attachments", () => {
    expect(replyWithAttachments("go on", [])).toBe("go on");
  });

  it("lists files under the text by label and path", () => {
    expect(replyWithAttachments("use these", [file("notes.md"), file("shot.png")])).toBe(
      "use these\n\nAttached workspace files (use these stable references when mapping user instructions to files):\n" +
        "- @file1 notes.md: notes.md\n- @image1 shot.png: shot.png",
    );
  });

  it("names a folder outside the project as an external reference", () => {
    const text = replyWithAttachments("see", [file("a.txt"), folderReference("/data/refs")]);
    expect(text).toContain(
      "Attached workspace references (use these stable references when mapping user instructions to files or folders):",
    );
    expect(text.endsWith("- @folder1 refs: /data/refs (external reference)")).toBe(true);
  });
});

describe("attachment manifest", () => {
  const entry = nodeOf({
    alias: "@file1",
    attachmentKind: "text",
    conversationId: "c",
    createdAt: "t",
    displayAlias: "file1",
    name: "n",
    path: "p",
    transport: "codex",
  });

  it("puts new entries first and keeps old members in place with their number texts", () => {
    const stored =
      '{"schemaVersion":1,"extra":{"2":"b","1":"a"},"entries":[{"size":12345678901234567890,"alias":"@image1","attachmentKind":"image","conversationId":"c0","createdAt":"t0","displayAlias":"image1","name":"x","path":"x.png","transport":"codex","ratio":1.50},{"alias":"broken"}]}';
    const text = mergeManifest(stored, [entry])!;
    expect(text.endsWith("}\n")).toBe(true);
    expect(text).toContain('"size": 12345678901234567890');
    expect(text).toContain('"ratio": 1.50');
    expect(text.indexOf('"@file1"')).toBeLessThan(text.indexOf('"@image1"'));
    expect(text).not.toContain("broken");
    expect(text.indexOf('"size"')).toBeLessThan(text.indexOf('"alias": "@image1"'));
  });

  it.each(["{not json", '{"entries":{}}', "[]"])("refuses to replace an unreadable manifest %s", (stored) => {
    expect(mergeManifest(stored, [entry])).toBeNull();
  });

  it("writes nothing when the stored manifest exists but cannot be read", async () => {
    const invoke = vi.fn(async (cmd: string) => {
      if (cmd === "project_read_workspace_file") throw new Error("文件不是 UTF-8 文本");
      if (cmd === "project_get_local_file_metadata") return { path: "x" };
      return null;
    });
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
    await recordAttachmentManifest(
      [file("a.md")],
      { projectId: "p", projectPath: "/proj", conversationId: "c", transport: "codex" },
      invoke,
    );
    expect(invoke.mock.calls.map((c) => c[0])).not.toContain("project_write_workspace_file");
  });

  it("starts a new manifest when there is none", async () => {
    const invoke = vi.fn(async (cmd: string, _args: Record<string, unknown>) => {
      if (cmd === "project_read_workspace_file" || cmd === "project_get_local_file_metadata")
        throw new Error("missing");
      return null;
    });
    await recordAttachmentManifest(
      [file("a.md")],
      { projectId: "p", projectPath: "/proj", conversationId: "c", transport: "codex" },
      invoke,
    );
    const write = invoke.mock.calls.find((c) => c[0] === "project_write_workspace_file")!;
    expect(write[1]).toMatchObject({ path: MANIFEST_PATH });
    expect(JSON.parse(String(write[1].content)).entries[0].alias).toBe("@file1");
  });
});
