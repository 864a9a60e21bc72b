import { describe, expect, it } from "vitest";
import { parseAssetDefinitions } from "./assetDefinitions";
import { matchAssetMedia, missingAssetMedia, type IndexFile } from "./assetMedia";

const file = (path: string): IndexFile => ({ path, name: path.split("/").pop()! });
const files = [
  "资产/角色/林小雨_main.png",
  "资产/角色/多视图/林小雨.png",
  "资产/角色/林小雨_three-view_v2.jpg",
  "资产/角色/阿杰.png",
  "资产/场景/EP01_SC02_夜.png",
  "资产/角色/视频参考/林小雨.png",
  "资产/角色/视频参考/林小雨_ref.mp4",
  "资产/角色/视频参考/thumbnails/林小雨_ref.jpg",
  "资产/角色/视频参考/history/林小雨_old.mp4",
  "其他/林小雨.png",
].map(file);

const character = (entry: object) => parseAssetDefinitions([entry], "character", "c.json")[0];

describe("matchAssetMedia", () => {
  it("lists hinted images first by role, then matching folder images, with reference videos", () => {
    const matched = matchAssetMedia(
      character({ name: "林小雨", images: ["missing.png", "资产/角色/阿杰.png"] }),
      files,
    );
    expect(matched.imageEntries.map((e) => [e.role, e.path, e.exists])).toEqual([
      ["main", "资产/角色/林小雨_main.png", true],
      ["reference", "missing.png", false],
      ["reference", "资产/角色/阿杰.png", true],
      ["turnaround", "资产/角色/多视图/林小雨.png", true],
      ["turnaround", "资产/角色/林小雨_three-view_v2.jpg", true],
    ]);
    expect(matched.videoEntries).toEqual([
      {
        id: "资产/角色/视频参考/林小雨_ref.mp4",
        path: "资产/角色/视频参考/林小雨_ref.mp4",
        name: "林小雨_ref.mp4",
        thumbnailPath: "资产/角色/视频参考/thumbnails/林小雨_ref.jpg",
      },
    ]);
    expect(missingAssetMedia(matched)).toEqual({ missing: [], generated: true });
  });

  it("finds a scene's images by its scene references", () => {
    const [scene] = parseAssetDefinitions([{ name: "码头", scene_id: "EP01_SC02" }], "scene", "s.json");
    expect(matchAssetMedia(scene, files).imageEntries.map((e) => e.path)).toEqual(["资产/场景/EP01_SC02_夜.png"]);
  });

  it("reports what a character without media lacks", () => {
    const matched = matchAssetMedia(character({ name: "老王", image: "资产/角色/老王.png" }), files);
    expect(missingAssetMedia(matched)).toEqual({ missing: ["main", "turnaround", "video"], generated: false });
  });
});
