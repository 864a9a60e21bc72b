import { describe, expect, it } from "vitest";
import {
  defaultDramaProjectConfig,
  isDramaConfigComplete,
  readDramaProjectConfig,
  writeDramaProjectConfig,
} from "./projectConfig";

const read = (doc: unknown) => readDramaProjectConfig({ path: ".mirevak/project.json", content: JSON.stringify(doc) });

describe("readDramaProjectConfig", () => {
  it("gives the defaults for a missing or unparsable file", () => {
    expect(readDramaProjectConfig(null)).toEqual({ ...defaultDramaProjectConfig, narrativeMode: "story" });
    expect(readDramaProjectConfig({ path: "x", content: "[]" }).assetImageAspectRatio).toBe("16:9");
  });

  it("finds the configuration through its wrappers and aliases", () => {
    const config = read({
      production_plan: {
        project_config: {
          video_delivery: { video_aspect_ratio: "9:16" },
          aspect_ratio: "16:9",
          asset_image: { aspect_ratio: "1:1" },
          redraw: { imageConcurrencyCap: 0, video_concurrency_cap: 8 },
          visual_style: { title: "Ink", prompt: "brush" },
          script_language: "English screenplay",
          narration_mode: "解说",
          narrator_voice_prompt: "calm",
        },
      },
    });
    expect(config).toEqual({
      aspectRatio: "9:16",
      deliveryVideoAspectRatio: "9:16",
      assetImageAspectRatio: "1:1",
      redrawImageConcurrencyCap: 50,
      redrawVideoConcurrencyCap: 8,
      visualStyleName: "Ink",
      visualStyleDescription: "brush",
      scriptLanguage: "en",
      narrativeMode: "commentary",
      narratorVoicePrompt: "calm",
    });
  });

  it.each([
    [{ scriptLanguage: "中文" }, "zh", "story"],
    [{ scriptLanguage: "en-US", narrativeMode: "Drama" }, "en", "story"],
    [{ scriptLanguage: "fr", narrativeModeSchemaVersion: 1 }, "", ""],
    [{ narrativeMode: "something", narrativeModeSchemaVersion: 0 }, "", ""],
  ])("language and mode of %j", (doc, language, mode) => {
    const config = read(doc);
    expect([config.scriptLanguage, config.narrativeMode]).toEqual([language, mode]);
  });
});

describe("writeDramaProjectConfig", () => {
  const current = JSON.stringify({
    structureContract: { pathLanguage: "zh-CN" },
    projectConfig: {
      visualStyle: { name: "old", sourceType: "preset", tags: ["a"] },
      delivery: { fps: 24, videoAspectRatio: "16:9" },
      resolution: { width: 1 },
      aspect_ratio: "16:9",
      narration_mode: "x",
      script_language: "en",
      keep: true,
    },
  });
  const config = {
    ...defaultDramaProjectConfig,
    deliveryVideoAspectRatio: "9:16",
    visualStyleName: " Ink ",
    visualStyleDescription: " ",
    scriptLanguage: "zh" as const,
    narrativeMode: "story" as const,
  };

  it("keeps unknown members, drops legacy keys and writes the preset of the ratio", () => {
    const doc = JSON.parse(writeDramaProjectConfig(config, current, "My drama"));
    expect(doc.projectName).toBe("My drama");
    expect(doc.structureContract).toEqual({ pathLanguage: "zh-CN" });
    expect(doc.projectConfig).toEqual({
      narrativeModeSchemaVersion: 1,
      visualStyle: { name: "Ink", sourceType: "preset", source: "preset", tags: ["a"] },
      delivery: { fps: 24, videoAspectRatio: "9:16" },
      resolution: { width: 720, height: 1280, name: "720_1280", description: "竖屏 9:16" },
      assetImage: { aspectRatio: "16:9", resolution: "2K", width: 2560, height: 1440 },
      redraw: { imageConcurrencyCap: 50, videoConcurrencyCap: 50 },
      scriptLanguage: "中文剧本",
      script_language: "en",
      narrativeMode: "剧情模式",
      keep: true,
    });
    expect(writeDramaProjectConfig(config, current, "x")).toMatch(/^\{\n {2}"structureContract"/);
  });

  it("removes delivery, resolution and unset texts when they are empty", () => {
    const doc = JSON.parse(
      writeDramaProjectConfig(
        { ...defaultDramaProjectConfig, narratorVoicePrompt: "  ", visualStyleName: "s" },
        JSON.stringify({
          projectName: "kept",
          projectConfig: { delivery: {}, resolution: {}, scriptLanguage: "英文剧本", script_language: "en" },
        }),
        "ignored",
      ),
    );
    expect(doc.projectName).toBe("kept");
    expect(Object.keys(doc.projectConfig)).toEqual([
      "narrativeModeSchemaVersion",
      "visualStyle",
      "assetImage",
      "redraw",
    ]);
    expect(doc.projectConfig.visualStyle.source).toBe("workspace");
  });

  it("round-trips through the reader", () => {
    const text = writeDramaProjectConfig(
      { ...config, deliveryVideoAspectRatio: "4:3", narrativeMode: "commentary" },
      "",
      "p",
    );
    const back = readDramaProjectConfig({ path: "p", content: text });
    expect(back).toMatchObject({
      deliveryVideoAspectRatio: "4:3",
      visualStyleName: "Ink",
      scriptLanguage: "zh",
      narrativeMode: "commentary",
    });
    expect(JSON.parse(text).projectConfig.resolution.description).toBe("横屏 4:3");
    expect(isDramaConfigComplete(back)).toBe(true);
    expect(isDramaConfigComplete({ ...back, deliveryVideoAspectRatio: "1:1", aspectRatio: "1:1" })).toBe(false);
  });
});
