import { describe, expect, it } from "vitest";
import { fileExtension, formatFileSize, isJsonFilePath, isVideoGroupingPlanPath, previewKindOf } from "./fileKinds";

describe("file kinds", () => {
  it.each([
    ["a/b/Photo.PNG", "png"],
    ["<clip.mp4>", "mp4"],
    ["page.html?x=1#top", "html"],
    [".bashrc", ""],
    ["name.", ""],
    ["archive.toolongext", ""],
    ["dir.v2/readme", ""],
  ])("the extension of %s is %j", (path, ext) => expect(fileExtension(path)).toBe(ext));

  it.each([
    [{ previewKind: "image", path: "notes.txt" }, "image"],
    [{ previewKind: "", path: "song.mp3" }, "audio"],
    [{ previewKind: " DOCX ", path: "brief.docx" }, "docx"],
    [{ previewKind: "text", path: "clip.mp4" }, "text"],
    [{ previewKind: "", path: "README" }, "text"],
  ])("a record %j shows as %s", (record, kind) => expect(previewKindOf(record)).toBe(kind));

  it.each([
    ["视频片段/分组方案/EP01 视频分组方案.json", true],
    ["./视频片段\\分组方案\\ep12 视频分组方案.JSON", true],
    ["x/视频片段/分组方案/EP01 视频分组方案.json", false],
    ["视频片段/分组方案/EP 视频分组方案.json", false],
  ])("%s is a grouping plan: %s", (path, expected) => expect(isVideoGroupingPlanPath(path)).toBe(expected));

  it("JSON files are known by their extension before a query", () => {
    expect(isJsonFilePath("Data/Plan.JSON?v=2")).toBe(true);
    expect(isJsonFilePath("plan.json.txt")).toBe(false);
  });

  it.each([
    [1023, "1023 B"],
    [1536, "2 KB"],
    [5 * 1024 * 1024 + 100_000, "5.1 MB"],
  ])("%d bytes read %s", (bytes, text) => expect(formatFileSize(bytes)).toBe(text));
});
