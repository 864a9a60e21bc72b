import { describe, expect, it } from "vitest";
import { defaultDramaProjectConfig } from "../model/projectConfig";
import { defaultNarratorVoicePrompt, styleListIsCurrent, withNarratorDefault } from "./settingsDraft";

const older = defaultNarratorVoicePrompt.replace("请生成一个 5 秒的音频。", "请生成一个 4 秒的旁白音色。");

describe("withNarratorDefault", () => {
  it.each([
    ["commentary with no sentence gets the default", "commentary", "", defaultNarratorVoicePrompt],
    ["commentary with an older default gets the new one", "commentary", older, defaultNarratorVoicePrompt],
    ["commentary keeps the user's own sentence", "commentary", "低沉男声", "低沉男声"],
    ["story mode is left alone", "story", "", ""],
  ] as const)("%s", (_case, narrativeMode, narratorVoicePrompt, expected) => {
    const config = { ...defaultDramaProjectConfig, narrativeMode, narratorVoicePrompt };
    expect(withNarratorDefault(config).narratorVoicePrompt).toBe(expected);
  });
});

describe("styleListIsCurrent", () => {
  const list = (extra: object) =>
    JSON.stringify({
      source: "member-style-list-v2",
      styles: [{ name: "水墨" }],
      region: "cn",
      uiLanguage: "zh",
      ...extra,
    });
  it.each([
    ["a list for this member and language", list({}), "CN", "zh-CN", true],
    ["a list of region EN for a member of CN", list({ region: "EN" }), "CN", "zh-CN", false],
    ["a list in another interface language", list({ uiLanguage: "en-GB" }), "CN", "zh-CN", false],
    ["an unknown member and language accept any", list({ region: "EN", uiLanguage: "en" }), null, null, true],
    ["a list from another source", list({ source: "workspace" }), "CN", "zh-CN", false],
    ["an empty list", list({ styles: [] }), "CN", "zh-CN", false],
    ["no file", null, "CN", "zh-CN", false],
  ] as const)("%s", (_case, text, region, language, expected) => {
    expect(styleListIsCurrent(text, region, language)).toBe(expected);
  });
});
