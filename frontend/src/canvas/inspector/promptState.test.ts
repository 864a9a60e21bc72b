import { describe, expect, it } from "vitest";
import type { CanvasMediaRef } from "../media";
import { findPrompt, savePrompt, standaloneSource, type InspectorSelection, type PromptSource } from "./promptSources";
import { GROUP_STORYBOARDS_FILE, resolvePromptState, type PromptSearch } from "./promptState";
import { standalonePromptPath } from "./standalonePrompt";

const media = (path: string) => ({ id: path, path, name: path.split("/").pop()!, role: "image" }) as CanvasMediaRef;
const pick = (more: Partial<InspectorSelection>): InspectorSelection => ({
  id: "x",
  assetName: "李雷",
  media: media("目标资产/角色/李雷.png"),
  mediaLabel: "主图",
  promptKind: "character-main",
  promptEnabled: true,
  workflow: "redraw",
  ...more,
});
const record = (path: string): PromptSource => ({ path, target: "record", at: [0], field: "main_image_prompt" });

describe("stand-alone prompt files", () => {
  it.each<[string, Partial<InspectorSelection>, string]>([
    ["beside the definitions", { sourcePath: "目标资产/角色/角色定义.json" }, "目标资产/角色/李雷_主图生图提示词.txt"],
    [
      "in the character folder above a 3-view picture",
      {
        promptKind: "character-turnaround",
        sourcePath: "转绘方案/全剧/asset_confirmation.json",
        media: media("转绘后内容/目标资产/资产/角色/三视图/李雷.png"),
      },
      "转绘后内容/目标资产/资产/角色/李雷_三视图生图提示词.txt",
    ],
    [
      "in the default folder, with unsafe characters replaced",
      { assetName: ' A/B:C*?"<>| ', media: media("outputs/x.png") },
      "目标资产/角色/A_B_C_______主图生图提示词.txt",
    ],
    ["for a character without a name", { assetName: "  ", media: null }, "目标资产/角色/角色_主图生图提示词.txt"],
    ["not for drama characters", { workflow: "drama" }, ""],
    ["not for redraw scenes", { promptKind: "scene-image" }, ""],
  ])("are named %s", (_, more, expected) => {
    expect(standalonePromptPath(pick(more))).toBe(expected);
  });

  it("are read and written whole", () => {
    const path = "目标资产/角色/李雷_主图生图提示词.txt";
    const found = findPrompt(path, "正面站立，{不是 JSON}", pick({}));
    expect(found).toEqual({ text: "正面站立，{不是 JSON}", source: standaloneSource(path, true) });
    expect(savePrompt("旧", found!.source, pick({}), "新的提示词")).toEqual({ ok: true, content: "新的提示词" });
  });
});

describe("prompt files of other shapes", () => {
  const group = (more: Partial<NonNullable<InspectorSelection["episodeGroup"]>> = {}) =>
    pick({
      promptKind: "episode-group-video",
      episodeGroup: {
        groupId: "EP01:GU03",
        groupKey: "GU03",
        groupLabel: "GU03",
        groupNumber: 3,
        promptText: "",
        ...more,
      },
    });
  it.each<[string, string, string, InspectorSelection, string | null, PromptSource["target"] | null]>([
    ["a segment's final prompt file", "最终/正式/EP01-GU03.prompt.txt", "镜头三", group(), "镜头三", "direct"],
    ["another segment's final prompt file", "最终/正式/EP01-GU04.prompt.txt", "镜头四", group(), null, null],
    [
      "a JSON text naming the asset",
      "提示词/李雷.json",
      JSON.stringify("全身正面"),
      pick({}),
      "全身正面",
      "json-string",
    ],
    ["a JSON text about someone else", "提示词/韩梅.json", JSON.stringify("全身正面"), pick({}), null, null],
    [
      "a top-level prompt of a file named after the asset",
      "提示词/李雷_prompt.json",
      JSON.stringify({ prompt: "白衬衫" }),
      pick({}),
      "白衬衫",
      "direct",
    ],
  ])("%s", (_, path, content, selection, text, target) => {
    const found = findPrompt(path, content, selection);
    expect(found?.text ?? null).toBe(text);
    expect(found?.source.target ?? null).toBe(target);
  });

  it("saves each back in its own shape", () => {
    const save = (path: string, content: string, selection: InspectorSelection) =>
      savePrompt(content, findPrompt(path, content, selection)!.source, selection, "新");
    expect(save("a/EP01-GU03.prompt.txt", "旧", group())).toEqual({ ok: true, content: "新" });
    expect(save("提示词/李雷.json", JSON.stringify("旧"), pick({}))).toEqual({ ok: true, content: '"新"\n' });
    expect(
      save("提示词/李雷_prompt.json", '{\n    "prompt": "旧",\n    "n": 12345678901234567890\n}\n', pick({})),
    ).toEqual({
      ok: true,
      content: '{\n    "prompt": "新",\n    "n": 12345678901234567890\n}\n',
    });
  });
});

describe("saving into a definition file", () => {
  const file = '[\n  {"name": "李雷", "main_image_prompt": "旧", "id": 12345678901234567890}\n]\n';
  it.each([
    [file, { ok: true, content: file.replace('"旧"', '"新"') }],
    ['[{"name": "韩梅梅"}]', { ok: false, error: "Prompt source did not match the selected asset." }],
    ["{oops", { ok: false, error: "Prompt source is not valid JSON." }],
  ])("of %j", (content, expected) => {
    expect(savePrompt(content, record("目标资产/角色/角色定义.json"), pick({ workflow: "drama" }), "新")).toEqual(
      expected,
    );
  });
});

describe("the prompt shown", () => {
  const search = (more: Partial<PromptSearch>): PromptSearch => ({
    loaded: null,
    recordSource: null,
    system: "",
    ...more,
  });
  const standalone = "目标资产/角色/李雷_主图生图提示词.txt";
  it.each<[string, InspectorSelection, PromptSearch, Partial<ReturnType<typeof resolvePromptState>>]>([
    [
      "a storyboard shows its own prompt, saved through the workflow",
      pick({ storyboard: { episode: "EP01", group: "GROUP01", prompt: "四格", usedForVideo: true } }),
      search({ system: "ignored" }),
      { text: "四格", generated: "四格", source: expect.objectContaining({ path: GROUP_STORYBOARDS_FILE }) },
    ],
    [
      "a redraw main image without a prompt gets the system prompt and a new stand-alone file",
      pick({}),
      search({ system: "S", recordSource: record("目标资产/角色/角色定义.json") }),
      { text: "S", generated: "S", source: standaloneSource(standalone, false) },
    ],
    [
      "a redraw prompt found in a job file moves to a stand-alone file",
      pick({}),
      search({ loaded: { text: "L", source: record("转绘方案/image_asset_results.json") }, system: "S" }),
      { text: "L", generated: "L", source: standaloneSource(standalone, false) },
    ],
    [
      "a redraw prompt in the definition file stays there",
      pick({}),
      search({ loaded: { text: "L", source: record("目标资产/角色/角色定义.json") } }),
      { text: "L", source: record("目标资产/角色/角色定义.json") },
    ],
    [
      "a drama 3-view offers the system prompt beside the stored one",
      pick({ workflow: "drama", promptKind: "character-turnaround" }),
      search({ loaded: { text: "L", source: record("资产/角色/角色定义.json") }, system: "S" }),
      { text: "L", generated: "S", saved: "L" },
    ],
    [
      "a drama asset without a stored prompt starts from the system prompt in its record",
      pick({ workflow: "drama" }),
      search({ system: "S", recordSource: record("资产/角色/角色定义.json") }),
      { text: "S", generated: "S", saved: "", source: record("资产/角色/角色定义.json") },
    ],
    [
      "an asset without any record has nothing to save into",
      pick({ workflow: "drama", promptKind: "scene-image" }),
      search({}),
      { text: "", source: null },
    ],
    [
      "a group video falls back to the prompt the canvas read",
      pick({
        workflow: "drama",
        promptKind: "episode-group-video",
        episodeGroup: { groupId: "g", groupKey: "", groupLabel: "", groupNumber: 1, promptText: "P" },
      }),
      search({}),
      { text: "P", generated: "P", source: null },
    ],
  ])("%s", (_, selection, found, expected) => {
    expect(resolvePromptState(selection, found)).toMatchObject(expected);
  });
});
