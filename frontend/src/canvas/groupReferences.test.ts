import { describe, expect, it } from "vitest";
import type { EpisodeAsset } from "./media";
import { rewriteGroupReferences, type ReferenceGroup } from "./groupReferences";

const asset = (kind: EpisodeAsset["kind"], name: string, path: string): EpisodeAsset => ({
  id: `${kind}:${name}`,
  kind,
  name,
  detail: "",
  path,
});
const lei = asset("character", "李雷", "资产/角色/李雷.png");
const street = asset("scene", "街道", "资产/场景/街道.png");
const leiVideo = asset("character", "李雷视频", "资产/角色/视频参考/李雷.mp4");
const narrator: EpisodeAsset = { ...asset("audio", "旁白", "资产/旁白/音色/旁白.mp3"), detail: "旁白说话声音" };

const group = (number: number, references: EpisodeAsset[] = []): ReferenceGroup => ({
  id: `EP02:GROUP0${number}`,
  groupKey: `GROUP0${number}`,
  groupLabel: `GROUP0${number}`,
  groupNumber: number,
  references,
});

const prompts = (...entries: object[]) => JSON.stringify({ groups: entries });
const rewrite = (content: string, operation: "add" | "remove", item: EpisodeAsset, target = group(1)) =>
  rewriteGroupReferences({ asset: item, content, group: target, groups: [target], operation, now: 1700000000000 });

describe("rewriteGroupReferences", () => {
  it("adds references, numbers them per media type and writes the reference line", () => {
    let content = prompts({ groupName: "第一组", prompt: "两人相遇。" }, { groupName: "第二组", prompt: "离开。" });
    for (const item of [lei, leiVideo, street, narrator]) content = rewrite(content, "add", item).content;
    const document = JSON.parse(content);
    const [first, second] = document.groups;
    expect(first.reference_asset_infos.map((record: { image_token: string }) => record.image_token)).toEqual([
      "image_1",
      "video_1",
      "image_2",
      "audio_1",
    ]);
    expect(first.prompt).toBe(
      "参考信息说明：图1是（角色：李雷）；视频1是（角色：李雷视频，角色音色要与视频1保持一致，但台词不要用视频1中的）；" +
        "图2是（场景：街道）；音频1是（旁白：旁白 的说话声音，只参考音色不要重复音频中的台词。）\n两人相遇。",
    );
    expect(first.updated_at).toBe(1700000000000);
    expect(second).toEqual({ groupName: "第二组", prompt: "离开。" });
    expect(content.endsWith("}\n")).toBe(true);
  });

  it("writes nothing when the asset is already referenced", () => {
    const once = rewrite(prompts({ groupId: "GROUP01", prompt: "p" }), "add", lei);
    expect(once).toMatchObject({ changed: true, changedGroupIds: ["EP02:GROUP01"] });
    const both = rewrite(once.content, "add", street);
    const twice = rewrite(both.content, "add", lei);
    expect(twice).toMatchObject({ changed: false, content: both.content, prompt: both.prompt });
    expect(rewrite(once.content, "add", lei)).toMatchObject({
      changed: false,
      content: once.content,
      prompt: once.prompt,
    });
  });

  it("removes the reference line with the last reference and renumbers the rest", () => {
    const withBoth = rewrite(rewrite(prompts({ name: "GROUP01", prompt: "p" }), "add", lei).content, "add", street);
    const withoutLei = rewrite(withBoth.content, "remove", lei);
    expect(withoutLei.prompt).toBe("参考信息说明：图1是（场景：街道）\np");
    const empty = rewrite(withoutLei.content, "remove", street);
    expect(empty.prompt).toBe("p");
    expect(JSON.parse(empty.content).groups[0].reference_asset_infos).toEqual([]);
  });

  it.each([
    ["unparsable content", "{", group(1)],
    ["no matching group", prompts({ groupId: "GROUP03", prompt: "p" }), group(1)],
  ])("leaves %s unchanged", (_label, content, target) => {
    expect(rewrite(content, "add", lei, target)).toMatchObject({ changed: false, content });
  });

  it("seeds a group's current references into an entry that has none when asked", () => {
    const target = group(2, [street]);
    const result = rewriteGroupReferences({
      asset: lei,
      content: JSON.stringify({ GROUP02: { prompt: "p" } }),
      group: target,
      groups: [target],
      operation: "add",
      seedMissingReferences: true,
      updatePrompt: false,
    });
    const entry = JSON.parse(result.content).GROUP02;
    expect(entry.reference_asset_infos.map((record: { name: string }) => record.name)).toEqual(["街道", "李雷"]);
    expect(entry.prompt).toBe("p");
  });

  it("matches every listed group when none is given", () => {
    const result = rewriteGroupReferences({
      asset: lei,
      content: prompts(
        { groupId: "GROUP01", prompt: "a" },
        { groupId: "GROUP02", prompt: "b" },
        { groupId: "GROUP09" },
      ),
      group: null,
      groups: [group(1), group(2)],
      operation: "add",
      now: 1,
    });
    expect(result.changedGroupIds).toEqual(["GROUP01", "GROUP02"]);
    expect(Object.keys(result.promptsByGroupId)).toEqual(["GROUP01", "GROUP02"]);
    expect(JSON.parse(result.content).groups[2]).toEqual({ groupId: "GROUP09" });
  });

  it("edits only the changed group in the file's text: key order and number lexemes stay", () => {
    const content =
      '{\n  "10": {\n    "prompt": "十",\n    "task_no": 12345678901234567890\n  },\n  "2": {\n    "prompt": "二",\n    "seconds": 5.0\n  }\n}';
    const result = rewrite(content, "add", lei, group(2));
    expect(result.content).toBe(
      '{\n  "10": {\n    "prompt": "十",\n    "task_no": 12345678901234567890\n  },\n  "2": {\n    "prompt": "参考信息说明：图1是（角色：李雷）\\n二",\n    "seconds": 5.0,\n    "reference_asset_infos": [\n' +
        '      {\n        "kind": "character",\n        "name": "李雷",\n        "path": "资产/角色/李雷.png",\n        "reference_subtype": "角色",\n' +
        '        "media_type": "image",\n        "reference_media_type": "image",\n        "requires_asset": true,\n        "voice_role_name": "",\n' +
        '        "voice_source": "",\n        "image_token": "image_1"\n      }\n    ],\n    "updated_at": 1700000000000\n  }\n}\n',
    );
  });
});
