import { describe, expect, it } from "vitest";
import { groupNumberOf } from "./groupKeys";
import {
  episodeDocumentNumber,
  flagOf,
  nameList,
  nameMatchesFile,
  normalizeAssetName,
  numberOf,
  numberedDocument,
  pathList,
} from "./semanticValues";

describe("value readers", () => {
  it.each<[unknown, string[]]>([
    ["林小雨、 阿杰,老王，\n小美", ["林小雨", "阿杰", "老王", "小美"]],
    [
      ["a", { title: "b" }, { id: " c " }, 3, [" d "]],
      ["a", "b", "c", "d"],
    ],
    [{ label: "x", name: "" }, ["x"]],
    [42, []],
  ])("name list of %j", (value, names) => {
    expect(nameList(value)).toEqual(names);
  });

  it.each<[unknown, string[]]>([
    [" a/b.png ", ["a/b.png"]],
    [
      ["a.png", { localPath: "b.png" }, { url: "c.png" }, null],
      ["a.png", "b.png", "c.png"],
    ],
    [{ other: "x" }, []],
  ])("path list of %j", (value, paths) => {
    expect(pathList(value)).toEqual(paths);
  });

  it.each<[unknown, number]>([
    [12.5, 12.5],
    ["约 8.5 秒", 8.5],
    ["abc", 0],
    [null, 0],
  ])("number of %j is %d", (value, number) => {
    expect(numberOf(value)).toBe(number);
  });

  it.each<[unknown, boolean | null]>([
    [true, true],
    [0, false],
    [" YES ", true],
    ["是", true],
    ["需要", true],
    ["N", false],
    ["不需要", false],
    ["maybe", null],
    [2, null],
  ])("flag of %j is %s", (value, flag) => {
    expect(flagOf(value)).toBe(flag);
  });
});

describe("asset names", () => {
  it.each([
    ["林_小雨（正面）.PNG", "林小雨正面"],
    ["资产\\角色\\Lin Xiao-yu【三视图】.jpg", "资产角色linxiaoyu三视图"],
    ["「老王」·v.o.", "老王vo"],
  ])("normalises %s", (name, key) => {
    expect(normalizeAssetName(name)).toBe(key);
  });

  it.each([
    ["林小雨", "资产/角色/林_小雨_main.png", true],
    ["林小雨", "资产/角色/林小/雨.png", true],
    ["王", "资产/角色/王_main.png", true],
    ["王", "资产/角色/王老五.png", false],
    ["A", "assets/characters/a-turnaround.png", true],
    ["", "a.png", false],
  ])("%j matches %s: %s", (name, path, matches) => {
    expect(nameMatchesFile(name, { path })).toBe(matches);
  });
});

describe("document names", () => {
  it.each([
    ["分镜/storyboard_EP003.json", 3],
    ["EP12-final.json", 12],
    ["ep7.json", 7],
    ["EP1234.json", null],
    ["storyboard.json", null],
  ])("episode of %s is %s", (path, episode) => {
    expect(episodeDocumentNumber(path)).toBe(episode);
  });

  it.each([
    ["a/wardrobe_part3.json", 3],
    ["wardrobe_part0.json", null],
    ["wardrobe_partx.json", null],
  ])("number of %s is %s", (path, number) => {
    expect(numberedDocument(path, "wardrobe_part")).toBe(number);
  });
});

describe("group keys", () => {
  it.each([
    ["第三组", 3],
    ["GROUP_07", 7],
    ["十二组", 12],
    ["EP01_G3", 3],
    ["第 4 组", 4],
    ["5组", 5],
    ["group-2", 2],
    ["一二", 12],
    ["二十", 20],
    ["一百零五组", 105],
    ["GROUP00", null],
    ["abc", null],
  ])("group number of %s is %s", (key, number) => {
    expect(groupNumberOf(key)).toBe(number);
  });
});
