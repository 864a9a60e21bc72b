import { describe, expect, it } from "vitest";
import type { InspectorSelection, PromptKind } from "./promptSources";
import { projectStyleOf, systemPromptOf } from "./systemPrompts";

const selection = (promptKind: PromptKind, more: Partial<InspectorSelection> = {}) =>
  ({
    id: "x",
    assetName: "街道",
    media: null,
    mediaLabel: "",
    promptKind,
    promptEnabled: true,
    ...more,
  }) as InspectorSelection;
const style = projectStyleOf(JSON.stringify({ visualStyle: { name: "国漫", description: "国漫风格，柔和光影。" } }));

describe("system prompts", () => {
  it.each<[PromptKind, Record<string, unknown>, string[]]>([
    [
      "scene-image",
      { name: "街道", type: "外景", description: "雨后的老街。 " },
      ["场景图生成提示词", "画面风格：国漫风格，柔和光影。", "场景：街道。", "类型：外景。", "描述：雨后的老街。"],
    ],
    [
      "prop-image",
      { name: "雨伞", status: "" },
      ["道具图生成提示词", "画面风格：国漫风格，柔和光影。", "道具：雨伞。"],
    ],
    [
      "wardrobe-image",
      { name: "李雷", clothing: "校服." },
      [
        "换装图生成提示词",
        "请基于角色三视图为“李雷”生成换装后的三视图参考图。保持角色身份、发型和五官一致，只改变服装。",
      ],
    ],
  ])("%s starts with its labelled lines, empty values left out", (kind, record, head) => {
    const text = systemPromptOf(selection(kind), record, style);
    expect(text.split("\n").slice(0, head.length)).toEqual(head);
    expect(text).not.toMatch(/：。/);
  });

  it("writes the wardrobe's clothing without its trailing stop", () => {
    expect(systemPromptOf(selection("wardrobe-image"), { name: "李雷", clothing: "校服." }, style)).toContain(
      "\n服装：校服。\n",
    );
  });

  it.each([
    [{ name: "李雷" }, /^请为图中的人物生成.*一致。国漫风格，柔和光影。$/s],
    [
      { name: "石像", is_human_shape: "非人形", description: "青石雕像" },
      /这个角色是非人形态.*。角色描述：青石雕像。国漫风格/s,
    ],
  ])("builds the 3-view sentences for %j", (record, expected) => {
    expect(systemPromptOf(selection("character-turnaround"), record, style)).toMatch(expected);
  });

  it.each<PromptKind>(["scene-image", "character-main", "wardrobe-image"])(
    "has none for %s without a record",
    (kind) => {
      expect(systemPromptOf(selection(kind), null, style)).toBe("");
    },
  );

  it.each([
    ['{"style":"水彩"}', { name: "水彩", label: "水彩", details: "" }],
    ["not json", { name: "", label: "", details: "" }],
    [
      '{"style":{"title":"国漫","prompt":"cel shading, 国漫","description":"国漫"}}',
      { label: "国漫", details: "cel shading, 国漫" },
    ],
    ['{"style":{"description":"水彩 质感"}}', { label: "水彩 质感", details: "" }],
  ])("reads the style of %s", (text, expected) => {
    expect(projectStyleOf(text)).toMatchObject(expected);
  });
});

describe("character main image prompts", () => {
  it.each<[string, Record<string, unknown>, string[]]>([
    [
      "a period character",
      { name: "李雷", description: "古装书生", full_body_front: "青色长袍" },
      [
        "单人全身正面，完整身体入画，干净浅色背景，无文字，无水印，无遮挡，服装、发型、五官和道具清晰。",
        "正面服装设定：青色长袍。",
        "古装精品短剧角色资产，国漫 质感，国漫风格，stable character design。",
        "项目视觉风格：国漫。",
        "风格细节：国漫风格，柔和光影。",
      ],
    ],
    [
      "a non-human character",
      { name: "石像", is_human_shape: false, description: "古代石像", clothing: "青苔" },
      [
        "角色设定参考图，单个非人形主体完整入画，干净浅色背景，无文字，无水印，无遮挡，主体造型、材质和关键道具清晰，不要用人的形态。",
        "主体正面设定：青苔。",
        "精品短剧角色资产，国漫 质感，国漫风格，stable character design。",
        "项目视觉风格：国漫。",
        "风格细节：国漫风格，柔和光影。",
      ],
    ],
  ])("the drama workflow frames %s and adds the project's look", (_, record, expected) => {
    expect(systemPromptOf(selection("character-main"), record, style).split("\n")).toEqual(expected);
  });

  it.each([
    [{ redraw_style_prompt: "日系动画", redraw_target_description: "日系 动画" }, false],
    [{ redraw_style_prompt: "日系动画", redraw_target_description: "现代都市" }, true],
  ])("the redraw workflow names the target look %j", (config, named) => {
    const text = systemPromptOf(
      selection("character-main", { workflow: "redraw", assetName: "李雷" }),
      { name: "李雷", description: "书生", role: "主角" },
      projectStyleOf(JSON.stringify(config)),
    );
    const lines = text.split("\n");
    expect(lines[0]).toMatch(/^单人全身正面，人物面部和身体必须正对镜头.*生成16:9横向构图/);
    expect(lines.slice(1, 5)).toEqual([
      "人物名字：李雷。",
      "人物描述：书生。",
      "剧情身份：主角。",
      "项目视觉风格：日系动画。",
    ]);
    expect(text.includes("风格名称：现代都市。")).toBe(named);
  });

  it("the redraw 3-view keeps to the landscape canvas", () => {
    const text = systemPromptOf(selection("character-turnaround", { workflow: "redraw" }), { name: "李雷" }, style);
    expect(text).toMatch(/用来清晰呈现五官.*生成16:9横向构图，最终图片宽高比必须在0.4到2.5之间。光影自然/);
    expect(text).not.toContain("旋转 25 度");
  });
});

describe("reference video prompts", () => {
  it.each<[string, Record<string, unknown> | null, string, number, RegExp]>([
    [
      "a Chinese description",
      { name: "李雷", description: "书生" },
      "{}",
      2,
      /图片1和图片2中同一人物.*description：书生。.*台词“我是李雷。”/,
    ],
    [
      "an English description",
      { name: "Tom", description: "a farmer" },
      "{}",
      1,
      /完整展现图片1中人物的五官和全身。.*台词“I am Tom.”/,
    ],
    ["an English script", { name: "李雷", description: "书生" }, '{"scriptLanguage":"en-US"}', 1, /台词“I am 李雷.”/],
    ["no record, a Chinese name", null, "{}", 0, /^(?!.*description).*台词“我是李雷。”/],
    ["a non-human record", { name: "石像", isHumanShape: "nonhuman" }, "{}", 1, /图片1描述的非人形角色.*如果没有嘴/],
  ])("speaks for %s", (_, record, config, count, expected) => {
    const chosen = selection("character-video", { assetName: "李雷", referenceImageCount: count });
    expect(systemPromptOf(chosen, record, projectStyleOf(config))).toMatch(expected);
  });
});
