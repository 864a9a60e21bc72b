import { describe, expect, it } from "vitest";
import type { RedrawAsset } from "./assetModel";
import {
  actionErrorOf,
  fixedVoiceAction,
  renameCharacterAction,
  replaceAssetImageAction,
  replaceCharacterMediaAction,
  storyboardDropAction,
  storyboardReferencesAction,
  storyboardRemovalAction,
  storyboardStateOf,
} from "./canvasActions";

const media = (path: string) => ({ path }) as RedrawAsset["targetMain"];
const character = {
  id: "redraw-character:林晓",
  kind: "characters",
  name: "林晓",
  targetName: "林晓",
  sourceName: "阿晓",
  targetMain: media("目标资产/角色/图片/林晓.png"),
  targetTurnaround: null,
  target: media("目标资产/角色/图片/林晓.png"),
  voiceBinding: { required: true, segmentCount: 5 },
} as unknown as RedrawAsset;
const scene = {
  id: "redraw-scene:教室",
  kind: "scenes",
  name: "教室",
  targetName: "",
  sourceName: "",
  characterName: "",
  fromScene: "",
  toScene: "",
  sourcePath: "",
  target: null,
} as unknown as RedrawAsset;

describe("redraw canvas action payloads keep the script's member order", () => {
  it.each([
    [
      "rename-character",
      renameCharacterAction(character, "  林夏 "),
      ["assetId", "currentAssetPath", "sourceName", "targetName", "newTargetName", "previousTargetName"],
      { newTargetName: "林夏", previousTargetName: "林晓", sourceName: "阿晓" },
    ],
    [
      "replace-character-turnaround",
      replaceCharacterMediaAction("replace-character-turnaround", character, "/tmp/a.png"),
      ["assetId", "currentAssetPath", "sourceName", "targetName", "selectedPath"],
      { currentAssetPath: "" },
    ],
    [
      "replace-character-image",
      replaceCharacterMediaAction("replace-character-image", character, "/tmp/a.png"),
      ["assetId", "currentAssetPath", "sourceName", "targetName", "selectedPath"],
      { currentAssetPath: "目标资产/角色/图片/林晓.png" },
    ],
    [
      "set-character-fixed-voice",
      fixedVoiceAction(character, false),
      [
        "assetId",
        "currentAssetPath",
        "sourceName",
        "targetName",
        "fixedVoiceRequired",
        "previousFixedVoiceRequired",
        "segmentCount",
      ],
      { fixedVoiceRequired: false, previousFixedVoiceRequired: true, segmentCount: 5 },
    ],
    [
      "replace-asset-image",
      replaceAssetImageAction(scene, "/tmp/b.png"),
      [
        "assetId",
        "assetKind",
        "currentAssetPath",
        "characterName",
        "fromScene",
        "selectedPath",
        "sourceName",
        "sourcePath",
        "targetName",
        "toScene",
      ],
      { assetKind: "scene", currentAssetPath: "", sourceName: "教室", targetName: "教室" },
    ],
  ])("%s", (action, request, keys, values) => {
    expect(request?.action).toBe(action);
    expect(Object.keys(request!.payload)).toEqual(keys);
    expect(request!.payload).toMatchObject(values);
  });

  it.each(["", "   ", "林晓"])("sends no rename for %j", (name) => {
    expect(renameCharacterAction(character, name)).toBeNull();
  });

  it("puts only image references with a path on a storyboard", () => {
    const request = storyboardReferencesAction("EP02", "GROUP03", [
      { id: "a", kind: "character", name: "林晓", path: "x/林晓.png" },
      { id: "b", kind: "audio", name: "林晓音色", path: "x/林晓.wav" },
      { id: "c", kind: "scene", name: "教室" },
    ]);
    expect(request.payload).toEqual({
      episode: "EP02",
      group: "GROUP03",
      references: [{ id: "a", kind: "character", name: "林晓", path: "x/林晓.png" }],
    });
  });
});

describe("storyboard connections", () => {
  const lin = { id: "a", kind: "character", name: "林晓", path: "x/林晓.png" };
  const room = { id: "c", kind: "scene", name: "教室", path: "x/教室.jpg" };
  const voice = { id: "b", kind: "audio", name: "林晓音色", path: "x/林晓.wav" };
  it.each([
    ["an image is added", storyboardDropAction("EP02", "GROUP03", [lin], room), [lin, room]],
    ["an audio drop sends nothing", storyboardDropAction("EP02", "GROUP03", [lin], voice), null],
    ["a pathless drop sends nothing", storyboardDropAction("EP02", "GROUP03", [lin], { ...room, path: "" }), null],
    ["a removal sends the rest", storyboardRemovalAction("EP02", "GROUP03", [lin, room], lin), [room]],
    ["removing the last sends an empty list", storyboardRemovalAction("EP02", "GROUP03", [room], room), []],
    ["removing what is not there sends nothing", storyboardRemovalAction("EP02", "GROUP03", [lin], room), null],
  ])("%s", (_name, request, references) => {
    expect(request?.payload ?? null).toEqual(references && { episode: "EP02", group: "GROUP03", references });
  });
});

describe("results and states", () => {
  it.each([
    [" Running ", "generating"],
    ["downloading", "generating"],
    ["success", "idle"],
    ["", "idle"],
    ["quota_exceeded", "failed"],
  ] as const)("storyboard status %j is %s", (status, state) => {
    expect(storyboardStateOf(status)).toBe(state);
  });

  it.each([
    [{ ok: true }, null],
    [{ ok: false, errors: ["a", "b"] }, "a\nb"],
    [{ ok: false }, "fallback"],
    [null, "fallback"],
  ])("action result %j reports %j", (result, message) => {
    expect(actionErrorOf(result, "fallback")).toBe(message);
  });
});
