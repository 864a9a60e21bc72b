import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../bridge";
import { readDramaPathContract } from "../drama/model/pathContract";
import { readRedrawPathContract } from "../redraw/model/pathContract";
import { shownProjectEntries } from "../workspace/projectFileRules";
import { dramaFileRules, redrawFileRules } from "./fileTreeRules";

const entry = (path: string): WorkspaceEntry => ({
  name: path.split("/").pop()!,
  path,
  isDir: !/\.\w+$/.test(path),
  size: 1,
  modifiedAt: "",
});
const shown = (project: { projectType: string }, paths: string[], rules: ReturnType<typeof dramaFileRules>) =>
  shownProjectEntries({ ...project, workflowSkillPath: null }, paths.map(entry), rules).map((e) => e.path);
const config = (content: object) => ({ path: ".mirevak/project.json", content: JSON.stringify(content) });

describe("a workflow project's tree follows its path contract", () => {
  it.each([
    [
      "an English drama project",
      readDramaPathContract(config({ structureContract: { pathLanguage: "en-US" } })),
      ["screenplay/EP01.md", "assets/characters/hero.png", "storyboards/EP01.json", "final/EP01.mp4"],
    ],
    [
      "a Chinese drama project",
      readDramaPathContract(null),
      ["剧本/EP01.md", "资产/角色/a.png", "分镜/EP01.json", "合成/EP01.mp4"],
    ],
  ])("%s shows its own folders, without scratch merges or internals", (_name, contract, files) => {
    const merged = contract.paths.mergedVideos;
    const paths = [...files, `${merged}/EP01_raw-concat.mp4`, ".mirevak/project.json", "notes/a.md"];
    expect(shown({ projectType: "drama-gen" }, paths, dramaFileRules(contract))).toEqual(files);
  });

  it("a canonical redraw project shows the folders its manifest names", () => {
    const contract = readRedrawPathContract(
      config({ structureContract: { pathLanguage: "en-US" }, paths: { finalOutputs: "deliveries" } }),
    );
    const paths = ["source-videos/a.mp4", "deliveries/EP01.mp4", "final/EP01.mp4", "video-clips/videos/g1.mp4"];
    expect(shown({ projectType: "redraw" }, paths, redrawFileRules(contract))).toEqual([
      "source-videos/a.mp4",
      "deliveries/EP01.mp4",
      "video-clips/videos/g1.mp4",
    ]);
  });
});
