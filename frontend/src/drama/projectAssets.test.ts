import { describe, expect, it } from "vitest";
import type { WorkspaceEntry } from "../canvas/media";
import { projectAssetOptions, type ProjectAssetKind } from "./projectAssets";

const entries: WorkspaceEntry[] = [
  "资产/角色/角色定义.json",
  "资产/角色/李雷/正面.png",
  "资产/角色/多视图/韩梅梅_三视图.png",
  "资产/角色/视频参考/韩梅梅.mp4",
  "资产/角色/视频参考/thumbnails/韩梅梅.png",
  "资产/角色/音色/韩梅梅.mp3",
  "目标资产/场景/教室10.png",
  "assets/env/street2.png",
  "assets/props/lamp.png",
  "资产/换装/EP02_李雷_校服.png",
  "资产/换装/history/EP01_李雷_旧.png",
  "音乐/片头.wav",
].map((path) => ({ name: path.slice(path.lastIndexOf("/") + 1), path, isDir: false }));

describe("projectAssetOptions", () => {
  it.each<[ProjectAssetKind, [string, string, string][]]>([
    [
      "character",
      [
        ["李雷", "主图", "资产/角色/李雷/正面.png"],
        ["韩梅梅", "三视图", "资产/角色/多视图/韩梅梅_三视图.png"],
        ["韩梅梅", "参考视频", "资产/角色/视频参考/韩梅梅.mp4"],
      ],
    ],
    [
      "scene",
      [
        ["street2", "场景图", "assets/env/street2.png"],
        ["教室10", "场景图", "目标资产/场景/教室10.png"],
      ],
    ],
    ["prop", [["lamp", "道具图", "assets/props/lamp.png"]]],
    ["wardrobe", [["EP02 李雷 校服", "换装", "资产/换装/EP02_李雷_校服.png"]]],
    [
      "audio",
      [
        ["片头", "音频", "音乐/片头.wav"],
        ["韩梅梅", "音频", "资产/角色/音色/韩梅梅.mp3"],
      ],
    ],
  ])("lists the %s files", (kind, expected) => {
    const options = projectAssetOptions(kind, entries);
    expect(options.map((option) => [option.name, option.detail, option.path])).toEqual(expected);
  });

  it("shows a video with its thumbnail and ids the option by kind and path", () => {
    const [video] = projectAssetOptions("character", entries).filter((option) => option.detail === "参考视频");
    expect(video.id).toBe("episode-project-character:资产/角色/视频参考/韩梅梅.mp4");
    expect(video.media).toMatchObject({ role: "video", thumbnailPath: "资产/角色/视频参考/thumbnails/韩梅梅.png" });
  });
});
