import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../bridge";
import { findAttachmentMediaPath, manifestCandidates } from "./attachmentMedia";
import {
  isRedrawResultFolderPath,
  redrawLinkCanvasOption,
  resolveWorkspaceLink,
  workspaceLinkPath,
} from "./workspaceLinks";
import { artifactWorkspacePath } from "./workspaceRecords";

const file = (path: string): WorkspaceEntry => ({
  name: path.split("/").pop()!,
  path,
  isDir: false,
  size: 1,
  modifiedAt: "",
});
const folder = (path: string): WorkspaceEntry => ({ ...file(path), isDir: true });

describe("link text to a project path", () => {
  it.each([
    ["relative path", "剧本/EP01.txt", "/home/u/p", "剧本/EP01.txt"],
    ["loopback address on any port", "http://127.0.0.1:5173/%E5%89%A7%E6%9C%AC/EP01.txt", "/home/u/p", "剧本/EP01.txt"],
    ["loopback address of a system folder is absolute", "http://localhost:8000/Users/u/p/a.md", "/Users/u/p", "a.md"],
    ["loopback address outside the project", "http://localhost:8000/Users/x/a.md", "/Users/u/p", ""],
    ["web address off this machine", "https://example.com/剧本/EP01.txt", "/home/u/p", ""],
    ["file URL inside the project", "file:///home/u/p/notes/a.md", "/home/u/p", "notes/a.md"],
    ["absolute path inside, query dropped", "/home/u/p/a.md?x=1#y", "/home/u/p/", "a.md"],
    ["POSIX matches the project without regard to case", "/home/u/P/a.md", "/home/u/p", "a.md"],
    ["a sibling folder with the project's name as prefix", "/home/u/p2/a.md", "/home/u/p", ""],
    ["drive paths compare without case", "c:\\Work\\Proj\\分镜\\EP01.json", "C:\\work\\proj", "分镜/EP01.json"],
    ["fragment", "#top", "/home/u/p", ""],
    ["mail", "mailto:a@b.c", "/home/u/p", ""],
    ["angle brackets", "<剧本/a.md>", "/p", "剧本/a.md"],
  ])("%s", (_name, link, projectPath, expected) => {
    expect(workspaceLinkPath(link, projectPath)).toBe(expected);
  });

  it.each([
    ["inside", "/home/u/p/out/a.png", "/home/u/p", "out/a.png"],
    ["outside, unchanged", "/tmp/a.png", "/home/u/p", "/tmp/a.png"],
    ["prefix of a sibling folder", "/home/u/p2/a.png", "/home/u/p", "/home/u/p2/a.png"],
    ["other case on POSIX", "/HOME/u/p/a.png", "/home/u/p", "/HOME/u/p/a.png"],
  ])("artifact path %s", (_name, artifact, projectPath, expected) => {
    expect(artifactWorkspacePath(artifact, projectPath)).toBe(expected);
  });
});

describe("resolving a link in the index", () => {
  const index = [
    folder("分镜"),
    file("分镜/EP01.json"),
    file("资产/EP01.json"),
    file("剧本/EP01-plan.md"),
    file("分镜/storyboard.json"),
    file("资产/storyboard.json"),
    folder("结果"),
    folder("结果/资产"),
    folder("结果/资产/角色"),
    folder("notes"),
    file("tool.exe"),
  ];
  it.each([
    ["a file, case-insensitive", "分镜/ep01.JSON", { kind: "preview", workspacePath: "分镜/EP01.json" }],
    ["a redraw result folder", "结果/资产/角色", { kind: "files", workspacePath: "结果/资产/角色" }],
    ["any other folder", "notes", null],
    ["a file the page cannot show", "tool.exe", null],
    ["an unknown file under a known folder", "分镜/EP02.json", { kind: "preview", workspacePath: "分镜/EP02.json" }],
    ["an unknown file under an unknown folder", "其他/EP02.json", null],
    ["a bare name ending a single file", "plan.md", { kind: "preview", workspacePath: "剧本/EP01-plan.md" }],
    ["a bare name of two files", "storyboard.json", "ambiguous"],
    ["a bare name the page does not preview", "EP01.json", null],
    ["nothing", "  ", null],
  ])("%s", (_name, path, expected) => {
    const resolution = resolveWorkspaceLink(path, "/home/u/p", index);
    if (expected === "ambiguous") expect(resolution.kind).toBe("ambiguous");
    else if (expected === null) expect(resolution.kind).toBe("none");
    else expect(resolution).toMatchObject({ kind: "target", target: expected });
  });

  it("writes the absolute path as the project writes its own", () => {
    const windows = resolveWorkspaceLink("分镜/EP01.json", "C:\\work\\proj", index);
    expect(windows).toMatchObject({ target: { absolutePath: "C:\\work\\proj\\分镜\\EP01.json" } });
    const posix = resolveWorkspaceLink("分镜/EP01.json", "/home/u/p/", index);
    expect(posix).toMatchObject({ target: { absolutePath: "/home/u/p/分镜/EP01.json" } });
  });

  it("takes any path with a folder while the index is still empty", () => {
    expect(resolveWorkspaceLink("其他/plan.md", "/p", [])).toMatchObject({ kind: "target" });
  });
});

describe("redraw link places", () => {
  it.each([
    ["目标资产/角色/张三.png", "assets"],
    ["Target-Assets/Props", "assets"],
    ["转绘方案/全剧/资产确认表.md", "assets"],
    ["转绘方案/EP3/分镜.md", "episode:ep03"],
    ["ep12", "episode:ep12"],
    ["EP0", ""],
    ["目标资产/其他", ""],
  ])("%s → %s", (path, option) => {
    expect(redrawLinkCanvasOption(path)).toBe(option);
  });

  it.each([
    ["结果/资产/角色", true],
    ["结果/资产/道具/刀.png", true],
    ["转绘方案/EP12", true],
    ["转绘方案/EP1234", false],
    ["结果/资产/.hidden", false],
    ["结果", false],
  ])("%s is a result folder: %s", (path, expected) => {
    expect(isRedrawResultFolderPath(path)).toBe(expected);
  });
});

describe("attached media outside the project", () => {
  const shotIn = (dir: string, conversationId: string) => ({
    path: `${dir}/shot.mp4`,
    name: "shot.mp4",
    conversationId,
  });
  const folder = (path: string, name: string) => ({ path, name, isDirectory: true, conversationId: "c2" });
  it.each([
    ["an absolute media path is its own answer", "/srv/x/y.png", "", [], "/srv/x/y.png"],
    [
      "a file name, the current conversation's first",
      "shot.mp4",
      "shot.mp4",
      [shotIn("/a", "c1"), shotIn("/b", "c2")],
      "/b/shot.mp4",
    ],
    [
      "the composer's count as current",
      "shot.mp4",
      "shot.mp4",
      [shotIn("/a", "c1"), { path: "/c/SHOT.mp4" }],
      "/c/SHOT.mp4",
    ],
    [
      "below an attached folder named in the link",
      "clips/ep1/a.mov",
      "clips/ep1/a.mov",
      [folder("/home/u/clips", "clips")],
      "/home/u/clips/ep1/a.mov",
    ],
    ["below a drive folder", "media/a.png", "media/a.png", [folder("D:\\media", "media")], "D:\\media\\a.png"],
    ["not media", "notes.md", "notes.md", [shotIn("/a", "c2")], null],
  ])("%s", (_name, link, relative, candidates, expected) => {
    expect(findAttachmentMediaPath(link, relative, candidates, "c2")).toBe(expected);
  });

  it("reads only complete manifest entries", () => {
    const entry = {
      alias: "@video1",
      attachmentKind: "video",
      conversationId: "c1",
      createdAt: "t",
      displayAlias: "video1",
      name: "a.mp4",
      path: "/x/a.mp4",
      transport: "codex",
    };
    const text = JSON.stringify({ entries: [entry, { ...entry, transport: 3 }] });
    expect(manifestCandidates(text)).toEqual([{ path: "/x/a.mp4", name: "a.mp4", conversationId: "c1" }]);
    expect(manifestCandidates("{broken")).toEqual([]);
  });
});
