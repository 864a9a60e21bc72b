import { describe, expect, it } from "vitest";
import { isPreviewableWorkspacePath } from "./workspacePaths";

describe("which project paths open as a preview", () => {
  it.each([
    ["a workflow file in a workflow folder", "剧本/EP01.md", true],
    ["a workflow folder in another case", "Screenplay/EP01.md", true],
    ["an English workflow folder", "video-clips/grouping-plans/EP01.json", true],
    ["the style gallery's folder", "Mirevak-Output/drama-gen/visual-style-gallery/index.html", true],
    ["a picture anywhere", "notes/a.PNG", true],
    ["a sound anywhere", "x/voice.flac", true],
    ["named JSON", "out/shot_table.json", true],
    ["JSON named in Chinese", "out/角色设定.json", true],
    ["other JSON", "out/data.json", false],
    ["an HTML report", "out/EP01-report.html", true],
    ["HTML under a folder that names it", "review/page.htm", true],
    ["other HTML", "out/page.html", false],
    ["notes named as a plan", "docs/Plan.md", true],
    ["other notes", "docs/notes.txt", false],
    ["another text kind", "docs/table.csv", true],
    ["a DOCX", "brief.docx", true],
    ["an unknown kind", "tool.exe", false],
    ["a hidden segment", "剧本/.draft/EP01.md", false],
    ["a folder", "剧本/", false],
  ])("%s: %s is %s", (_name, path, expected) => expect(isPreviewableWorkspacePath(path)).toBe(expected));
});
