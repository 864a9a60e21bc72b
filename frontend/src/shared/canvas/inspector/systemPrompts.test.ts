import { describe, expect, it } from "vitest";
import type { InspectorSelection, PromptKind } from "./promptSources";
import { projectStyleOf, systemPromptOf } from "./systemPrompts";

const selection = (promptKind: PromptKind) =>
  ({ id: "x", assetName: "街道", media: null, mediaLabel: "", promptKind, promptEnabled: true }) as InspectorSelection;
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

  it.each<[PromptKind, Record<string, unknown> | null]>([
    ["scene-image", null],
    ["character-main", { name: "李雷" }],
  ])("has none for %s with %j", (kind, record) => {
    expect(systemPromptOf(selection(kind), record, style)).toBe("");
  });

  it.each([
    ['{"style":"水彩"}', { name: "水彩", description: "", prompt: "" }],
    ["not json", { name: "", description: "", prompt: "" }],
  ])("reads the style of %s", (text, expected) => {
    expect(projectStyleOf(text)).toEqual(expected);
  });
});
