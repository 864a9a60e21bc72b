// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { en } from "./en";
import { normalizeUiLanguage, resolveInitialUiLanguage, toLanguageTag } from "./uiLanguage";
import { zh } from "./zh";

type Tree = { [key: string]: unknown };

function leaves(tree: Tree, prefix = ""): Map<string, unknown> {
  const out = new Map<string, unknown>();
  for (const [key, value] of Object.entries(tree)) {
    const path = prefix ? `${prefix}.${key}` : key;
    if (typeof value === "object" && value !== null && !Array.isArray(value)) {
      for (const [k, v] of leaves(value as Tree, path)) out.set(k, v);
    } else {
      out.set(path, value);
    }
  }
  return out;
}

const placeholders = (text: unknown) => [...String(text).matchAll(/\{\{(\w+)\}\}/g)].map((m) => m[1]).sort();

describe("language trees", () => {
  const english = leaves(en);
  const chinese = leaves(zh);

  it("hold the same keys, each a text or a list of texts in both", () => {
    expect([...chinese.keys()].sort()).toEqual([...english.keys()].sort());
    for (const [key, value] of english) {
      expect(Array.isArray(chinese.get(key)), key).toBe(Array.isArray(value));
    }
  });

  // The Chinese grouped line names the kind of the assets ("这几个角色"); the English one has no room for it.
  const englishLeavesOut: Record<string, string[]> = {
    "agent.desktop.dramaWorkspace.assetMediaMissingSummaryGroupedItem": ["label"],
  };

  it("fill the same placeholders in both languages", () => {
    for (const [key, value] of english) {
      if (Array.isArray(value)) continue;
      const expected = [...placeholders(value), ...(englishLeavesOut[key] ?? [])].sort();
      expect(placeholders(chinese.get(key)), key).toEqual(expected);
    }
  });

  it("keep the namespaces in their order", () => {
    expect(Object.keys(en)).toEqual([
      "app",
      "login",
      "register",
      "common",
      "creditsDetail",
      "recharge",
      "announcement",
      "notification",
      "agent",
      "errors",
      "settings",
      "notifications",
    ]);
  });

  it("leave out the keys whose default text stands in for them", () => {
    for (const key of ["projectLoadFailed", "mirevakGatewayProvider", "conversationLoadFailed"]) {
      expect(english.has(`agent.desktop.${key}`)).toBe(false);
    }
  });
});

describe("texts that name an asset's media", () => {
  // Both languages name the same media, in the words the asset lists use for them.
  const workspace = (tree: typeof en) => tree.agent.desktop.dramaWorkspace;
  const media: Array<[string, keyof ReturnType<typeof workspace>]> = [
    ["main image", "assetImageMain"],
    ["turnaround", "assetImageTurnaround"],
    ["reference video", "assetVideoReference"],
  ];
  it.each(["narratorVoiceDescription"] as const)("%s names the same media in Chinese as in English", (key) => {
    const english = workspace(en)[key].toLowerCase();
    const chinese = workspace(zh)[key];
    for (const [word, name] of media) {
      expect(chinese.includes(String(workspace(zh)[name])), `${key}: ${word}`).toBe(english.includes(word));
    }
    // "voice-only … never": the Chinese says what the narrator has and what it never gets.
    expect(chinese).toMatch(/只有声音.*不/);
  });
});

describe("interface language", () => {
  it.each([
    ["zh", "zh"],
    [" ZH-cn ", "zh"],
    ["zh-TW", "zh"],
    ["en", "en"],
    ["EN-us", "en"],
    ["en_US", undefined],
    ["english", undefined],
    ["", undefined],
    [null, undefined],
  ])("normalises %j to %j", (value, expected) => {
    expect(normalizeUiLanguage(value)).toBe(expected);
  });

  it.each([
    [null, "zh"],
    ["en", "en"],
    ["zh", "zh"],
    ["en-US", "zh"],
    ["EN", "zh"],
  ])("starts from the stored choice %j as %j", (stored, expected) => {
    const key = "test.uiLanguage";
    if (stored === null) localStorage.removeItem(key);
    else localStorage.setItem(key, stored);
    expect(resolveInitialUiLanguage("zh-CN", key)).toBe(expected);
  });

  it("tags English as en-US and everything else as zh-CN", () => {
    expect([toLanguageTag("en"), toLanguageTag("zh"), toLanguageTag("fr")]).toEqual(["en-US", "zh-CN", "zh-CN"]);
  });
});
