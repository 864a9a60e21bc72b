import { describe, expect, it } from "vitest";
import type { CanvasMediaRef } from "../../canvas/media";
import { newCharacter, type DramaAssetModel, type DramaCharacter, type DramaWardrobe } from "../assetModel";
import { findFocusedAsset, navigationSafeView, type DramaAssetFocus } from "./assetFocus";

const media = (path: string) => ({ id: path, path }) as CanvasMediaRef;
const character = (name: string, over: Partial<DramaCharacter> = {}): DramaCharacter => ({
  ...newCharacter(name),
  id: `c:${name}`,
  sourcePath: "资产/角色/角色定义.json",
  ...over,
});
const wardrobe = (name: string, characterName: string, fromScene: string, toScene: string, path = "") =>
  ({
    id: `w:${name}:${fromScene}`,
    kind: "wardrobes",
    name,
    characterName,
    fromScene,
    toScene,
    lookupNames: [],
    media: null,
    path,
    sourcePath: "",
    meta: "",
    referenceImagePath: "",
  }) as DramaWardrobe;

const model: DramaAssetModel = {
  characters: [
    character("李雷", { main: media("资产/角色/李雷.png") }),
    character("韩梅", { turnaround: media("资产/角色/多视图/韩梅.png"), lookupNames: ["Han Mei"] }),
  ],
  scenes: [
    {
      id: "s:街道",
      kind: "scenes",
      name: "街道",
      lookupNames: [],
      media: media("资产/场景/街道.png"),
      path: "资产/场景/街道.png",
      sourcePath: "",
      meta: "",
    },
  ],
  props: [],
  wardrobes: [
    wardrobe("韩梅 校服", "韩梅", "EP01SC01", "EP01SC03"),
    wardrobe("韩梅 礼服", "韩梅", "EP01SC04", "EP01SC09", "资产/换装/EP01_韩梅_礼服.png"),
  ],
};

describe("asset focus requests", () => {
  it.each<[string, Omit<DramaAssetFocus, "requestKey">, ReturnType<typeof findFocusedAsset>]>([
    [
      "a character by media path, ignoring case and slashes",
      { kind: "characters", mediaPath: "\\资产\\角色\\多视图\\韩梅.PNG" },
      { kind: "characters", id: "c:韩梅" },
    ],
    ["a character by a lookup name", { kind: "characters", name: "han_mei" }, { kind: "characters", id: "c:韩梅" }],
    [
      "a character by its definition file",
      { kind: "characters", sourcePath: "资产/角色/角色定义.json" },
      { kind: "characters", id: "c:李雷" },
    ],
    ["a scene by path", { kind: "scenes", mediaPath: "资产/场景/街道.PNG" }, { kind: "scenes", id: "s:街道" }],
    [
      "a wardrobe by its scene range, with its character",
      { kind: "wardrobes", characterName: "韩梅", fromScene: "EP01SC04", toScene: "EP01SC09" },
      { kind: "wardrobes", id: "w:韩梅 礼服:EP01SC04", characterId: "c:韩梅" },
    ],
    ["nothing for an unknown prop", { kind: "props", name: "街道" }, null],
  ])("finds %s", (_, request, expected) => {
    expect(findFocusedAsset(model, { requestKey: 1, ...request })).toEqual(expected);
  });
});

describe("navigation-safe view", () => {
  const node = { x: 1000, y: 400, width: 1248, height: 310 };
  const screenX = (view: { x: number; zoom: number }, width: number) =>
    (node.x + node.width / 2 - view.x) * view.zoom + width / 2;

  it.each([
    // canvas, zoom → zoom used, left inset
    [{ width: 1400, height: 800 }, 0.5, 0.5, 216],
    [{ width: 1000, height: 800 }, 1, 288 / 1248, 216],
    [{ width: 500, height: 600 }, 0.5, 452 / 1248, 24],
    [null, 0.5, 312 / 1248, 216],
    [{ width: 3000, height: 800 }, 0.05, 0.1, 216],
  ])("places the node past the inset on %j at zoom %d", (canvas, zoom, expectedZoom, inset) => {
    const view = navigationSafeView(canvas, node, zoom);
    const width = canvas?.width ?? 1024;
    expect(view.zoom).toBeCloseTo(expectedZoom, 5);
    expect(screenX(view, width) - (node.width * view.zoom) / 2).toBeCloseTo(inset, 5);
    expect(view.y).toBe(node.y + node.height / 2);
  });
});
