import { describe, expect, it } from "vitest";
import type { InspectorSelection } from "../../../canvas/inspector/promptSources";
import { redrawPromptCandidates } from "./inspectorSelections";

const listing = [
  "目标资产/角色/李雷.png",
  "转绘方案/全剧/角色确认表.json",
  "转绘方案/EP01/李雷_asset.json",
  "转绘方案/EP01/image_job_queue.json",
  "转绘方案/EP01/image_asset_results.json",
  "转绘方案/全剧/scene-prompts.json",
  "转绘方案/全剧/props.json",
  ".mirevak/redraw/target_assets.json",
  "outputs/image_prompts.json",
  "notes/character-prompts.json",
  "目标资产/角色/角色定义.json",
  "目标资产/场景/场景定义.json",
];
const selection = (promptKind: InspectorSelection["promptKind"], assetName: string): InspectorSelection => ({
  id: "x",
  assetName,
  media: null,
  mediaLabel: "",
  promptKind,
  promptEnabled: true,
  workflow: "redraw",
  sourcePath: "转绘方案/全剧/角色确认表.json",
});

describe("redraw prompt candidates", () => {
  it.each<[InspectorSelection, string[]]>([
    [
      selection("character-main", "李雷"),
      [
        "目标资产/角色/李雷_主图生图提示词.txt",
        "目标资产/角色/角色定义.json",
        "转绘方案/全剧/角色确认表.json",
        "转绘方案/EP01/image_asset_results.json",
        "转绘方案/EP01/image_job_queue.json",
        "转绘方案/EP01/李雷_asset.json",
        "转绘方案/全剧/scene-prompts.json",
        "outputs/image_prompts.json",
      ],
    ],
    [
      selection("scene-image", "老街"),
      [
        "目标资产/场景/场景定义.json",
        "转绘方案/全剧/角色确认表.json",
        "转绘方案/EP01/image_asset_results.json",
        "转绘方案/全剧/scene-prompts.json",
        "转绘方案/EP01/李雷_asset.json",
      ],
    ],
  ])("for a %s are the stand-alone file, definitions, its own file and ranked redraw files", (chosen, expected) => {
    expect(redrawPromptCandidates(chosen, listing)).toEqual(expected);
  });
});
