import { describe, expect, it } from "vitest";
import { buildRedrawAssetConfirmation, confirmationRowOf, markdownTableRows } from "./assetConfirmation";

const json = (path: string, value: unknown) => ({ path, content: JSON.stringify(value) });

describe("markdownTableRows", () => {
  it("reads rows under the header, skipping separators and unescaping bars", () => {
    const text = [
      "说明",
      "| 类型 | 目标名称 | 原片说明 |",
      "|---|:---:|---|",
      "| 角色 | 林晓 | 穿 a\\|b 外套 |",
      "",
      "| x |",
    ].join("\n");
    expect(markdownTableRows(text)).toEqual([{ 类型: "角色", 目标名称: "林晓", 原片说明: "穿 a|b 外套" }]);
  });
});

describe("buildRedrawAssetConfirmation", () => {
  const files = [
    json("视频分析/分析结果/原片资产/原片角色.json", {
      characters: [{ name: "Lin", sourcePosition: "EP1 0:12-0:20 红衣女孩" }],
    }),
    json("目标资产/角色/角色定义.json", [
      {
        name: "Lin",
        canonicalAssetPath: "目标资产/角色/图片/林晓.png",
        episodes: "第1集、EP03",
        segmentIds: "EP3 U2",
        固定音色: "是",
      },
      { name: "小猫", assetOrigin: { type: "new_asset", storyboardDiscoveries: [{ episode: "EP04" }] } },
    ]),
    {
      path: "转绘方案/全剧/资产确认表.md",
      content: "| kind | name | sourceName |\n|-|-|-|\n| 场景 | 教室 | 目标新增 |\n| 未知 | x | y |",
    },
  ];
  const confirmation = buildRedrawAssetConfirmation(files);

  it("reads kinds, origins, ids and source evidence of each row", () => {
    const lin = confirmation.assets.find((row) => row.canonicalAssetPath !== "");
    expect(lin).toMatchObject({
      kind: "characters",
      targetName: "Lin",
      sourceName: "Lin",
      sourceDetail: "EP1 0:12-0:20 红衣女孩",
      episodeIds: ["EP01", "EP03"],
      segmentIds: ["EP03-SEG02"],
      fixedVoiceRequired: true,
      assetOrigin: { type: "source_asset_mapping" },
    });
    expect(confirmation.assets.find((row) => row.targetName === "小猫")).toMatchObject({
      sourceName: "",
      episodeIds: ["EP04"],
      assetOrigin: { type: "storyboard_discovery" },
    });
    expect(confirmation.assets.find((row) => row.targetName === "教室")).toMatchObject({
      kind: "scenes",
      assetOrigin: { type: "storyboard_discovery" },
    });
    expect(confirmation.assets.some((row) => row.targetName === "x")).toBe(false);
  });

  it.each([
    ["目标资产/角色/图片/林晓.png", "", "Lin"],
    ["目标资产/角色/图片/lin_三视图.png", "", "Lin"],
    ["别处/xiaomao.png", "小猫", "小猫"],
    ["目标资产/角色/图片/无名.png", "", undefined],
  ])("finds the row of %s", (path, name, targetName) => {
    expect(confirmationRowOf(confirmation, "characters", path, name)?.targetName).toBe(targetName);
  });

  it("indexes target paths only under target folders", () => {
    expect([...confirmation.charactersByPath.keys()]).toEqual(["目标资产/角色/图片/林晓.png"]);
    expect(buildRedrawAssetConfirmation([]).hasRows).toBe(false);
  });
});
