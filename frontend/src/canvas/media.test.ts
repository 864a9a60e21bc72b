import { describe, expect, it } from "vitest";
import { groupNumberOf, mediaRefOf, videoThumbnailOf, type WorkspaceEntry } from "./media";

const file = (path: string, extra: Partial<WorkspaceEntry> = {}): WorkspaceEntry => ({
  name: path.slice(path.lastIndexOf("/") + 1),
  path,
  isDir: false,
  ...extra,
});

describe("mediaRefOf", () => {
  it("takes the entry's own thumbnail before the thumbnail entry's", () => {
    const video = file("\\资产\\角色\\视频参考\\李雷.mp4", { name: "李雷.mp4", size: 9 });
    const thumb = file("资产/角色/视频参考/thumbnails/李雷.png", { thumbnailDataUrl: "data:thumb", size: 2 });
    expect(mediaRefOf(video, "video", "参考视频", thumb)).toMatchObject({
      name: "李雷",
      path: "资产/角色/视频参考/李雷.mp4",
      size: 9,
      thumbnailPath: "资产/角色/视频参考/thumbnails/李雷.png",
      thumbnailDataUrl: "data:thumb",
      thumbnailSize: 2,
    });
    expect(mediaRefOf({ ...video, thumbnailDataUrl: "data:own" }, "video", "", thumb).thumbnailDataUrl).toBe(
      "data:own",
    );
  });
});

describe("videoThumbnailOf", () => {
  const images = [
    file("资产/角色/视频参考/thumbnails/韩梅梅.png"),
    file("资产/角色/视频参考/thumbnails/李雷_thumbnail.png"),
    file("分镜/EP01/history/last_frames/group05.png"),
    file("分镜/EP01/last_frames/group05.png"),
    file("分镜/EP02/last_frames/group06.png"),
    file("封面/开场_poster.jpg"),
  ];
  it.each([
    ["资产/角色/视频参考/李雷_参考视频.mp4", "资产/角色/视频参考/thumbnails/李雷_thumbnail.png"],
    ["视频/EP01/group05.mp4", "分镜/EP01/last_frames/group05.png"],
    ["视频/EP01/EP01_G06_final.mp4", null],
    ["视频/EP02/EP02_G06_final.mp4", "分镜/EP02/last_frames/group06.png"],
    ["视频/开场.mp4", "封面/开场_poster.jpg"],
  ])("%s -> %s", (video, expected) => {
    expect(videoThumbnailOf(video, images)?.path ?? null).toBe(expected);
  });

  it.each([
    ["EP01_GROUP05", 5],
    ["ep1/g_007.mp4", 7],
    ["gu02", 2],
    ["第3组", 3],
    ["第三组", 3],
    ["十二组", 12],
    ["二十三组", 23],
    ["clip-12", 12],
    ["group00", null],
    ["片头", null],
  ])("groupNumberOf(%s)", (text, expected) => {
    expect(groupNumberOf(text)).toBe(expected);
  });
});
