import { describe, expect, it } from "vitest";
import { workspaceEntries } from "../../bridge/recordFixtures";
import type { WorkspaceFilePreview } from "../../bridge";
import { readDramaPathContract } from "../model/pathContract";
import { readDramaProjectConfig } from "../model/projectConfig";
import { readWorkbenchDefinition } from "../model/workbench";
import { projectConfigText } from "../projectConfigText";
import { defaultDramaProjectConfig } from "../model/projectConfig";
import { buildDramaPanelModel } from "./panelModel";

const BOM = "\uFEFF";
const file = (path: string, value: unknown, prefix = ""): WorkspaceFilePreview =>
  ({ path, content: prefix + JSON.stringify(value, null, 2) }) as WorkspaceFilePreview;

const storyboard = file("分镜/EP01.json", { scenes: [{ scene_id: "EP01_SC01", characters: "林小雨、阿杰、老周" }] });
const definitions = file("资产/角色/角色定义.json", [{ name: "林小雨" }]);

/** The new assets the storyboards bring, for the project's files besides the storyboard and the definitions. */
function newAssetNames(extra: WorkspaceFilePreview[], contractFile: WorkspaceFilePreview | null = null) {
  const files = [storyboard, definitions, ...extra];
  const index = workspaceEntries(files.map((f) => f.path));
  return buildDramaPanelModel(index, files, readDramaPathContract(contractFile)).newAssets.map((a) => a.name);
}

describe("ignored new assets", () => {
  it.each([
    ["no ignore list", [], ["老周", "阿杰"]],
    [
      "the older scripts' ignore list",
      [file("assets/script/storyboard_missing_reference_ignores.json", { character: ["阿杰"] })],
      ["老周"],
    ],
    [
      "the runs' ignore list",
      [file(".mirevak/runs/storyboard_missing_reference_ignores.json", { character: "老周、阿杰" })],
      [],
    ],
    [
      "the contract's document, which the runs' list then does not add to",
      [
        file("资产/已忽略资产.json", { character: ["老周"] }),
        file(".mirevak/runs/storyboard_missing_reference_ignores.json", { character: ["阿杰"] }),
      ],
      ["阿杰"],
    ],
  ])("with %s", (_case, extra, expected) => {
    expect(newAssetNames(extra)).toEqual(expected);
  });

  it("follows the contract's own path for the ignored-assets document", () => {
    const contract = file(".mirevak/project.json", { paths: { ignoredAssets: "设定/忽略.json" } });
    expect(newAssetNames([file("设定/忽略.json", { character: ["阿杰", "老周"] })], contract)).toEqual([]);
  });
});

describe("documents that begin with a byte-order mark", () => {
  const projectDocument = {
    structureContract: { pathLanguage: "en-US" },
    projectConfig: { scriptLanguage: "英文剧本", narrativeMode: "解说模式" },
  };
  it.each([
    [
      "the path contract",
      (prefix: string) => readDramaPathContract(file(".mirevak/project.json", projectDocument, prefix)),
    ],
    [
      "the project configuration",
      (prefix: string) => readDramaProjectConfig(file(".mirevak/project.json", projectDocument, prefix)),
    ],
    [
      "the workbench definition",
      (prefix: string) =>
        readWorkbenchDefinition(file(".mirevak/workbench.json", { sections: [{ id: "assets" }] }, prefix)),
    ],
    [
      "a semantic document",
      (prefix: string) => newAssetNames([file("资产/已忽略资产.json", { character: ["阿杰"] }, prefix)]),
    ],
    [
      "the document a save edits",
      (prefix: string) => projectConfigText(defaultDramaProjectConfig, prefix + '{\n  "keep": 1.50\n}\n', "Rain"),
    ],
  ])("read %s as the text after the mark", (_case, read) => {
    const plain = read("");
    expect(read(BOM)).toEqual(plain);
    expect(JSON.stringify(plain)).not.toMatch(/^(null|\{\})$/);
  });
});

describe("asset design files", () => {
  it("lists definition, ignored-asset and wardrobe files with their kind and count", () => {
    const files = [
      storyboard,
      definitions,
      file("资产/场景/场景定义.json", { scenes: [{ name: "码头" }, { name: "雨巷" }] }),
      file("资产/已忽略资产.json", { character: ["阿杰"], prop: "伞、灯笼" }),
      file("资产/换装/EP01_换装.json", {
        character_wardrobe: [
          { name: "林小雨", from_sc: "SC01" },
          { name: "阿杰", from_sc: "SC02" },
        ],
      }),
    ];
    const index = workspaceEntries(files.map((f) => f.path));
    const model = buildDramaPanelModel(index, files, readDramaPathContract(null));
    expect(model.designFiles).toEqual([
      { path: "资产/角色/角色定义.json", kind: "character", count: 1 },
      { path: "资产/场景/场景定义.json", kind: "scene", count: 2 },
      { path: "资产/已忽略资产.json", kind: "ignored", count: 3 },
      { path: "资产/换装/EP01_换装.json", kind: "wardrobe", count: 2 },
    ]);
  });
});
