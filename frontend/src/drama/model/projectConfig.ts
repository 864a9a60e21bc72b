// The drama project's settings as the panel edits them, read from and written
// back into ".mirevak/project.json" without losing members it does not know.
import { isPlainObject, parseJsonObject } from "../../shared/lib/projectPath";
import type { ProjectFileText } from "./pathContract";

type Json = Record<string, unknown>;

export interface DramaProjectConfig {
  aspectRatio: string;
  deliveryVideoAspectRatio: string;
  assetImageAspectRatio: string;
  redrawImageConcurrencyCap: number;
  redrawVideoConcurrencyCap: number;
  visualStyleName: string;
  visualStyleDescription: string;
  scriptLanguage: "" | "en" | "zh";
  narrativeMode: "" | "story" | "commentary";
  narratorVoicePrompt: string;
}

export const defaultDramaProjectConfig: DramaProjectConfig = {
  aspectRatio: "",
  deliveryVideoAspectRatio: "",
  assetImageAspectRatio: "16:9",
  redrawImageConcurrencyCap: 50,
  redrawVideoConcurrencyCap: 50,
  visualStyleName: "",
  visualStyleDescription: "",
  scriptLanguage: "",
  narrativeMode: "",
  narratorVoicePrompt: "",
};

const firstOf = (obj: Json, keys: string[]): unknown => keys.map((k) => obj[k]).find((v) => v !== undefined);
const firstObject = (obj: Json, keys: string[]): Json | null =>
  (keys.map((k) => obj[k]).find(isPlainObject) as Json | undefined) ?? null;
const text = (value: unknown): string => (typeof value === "string" ? value : "");
const firstText = (obj: Json, keys: string[]): string =>
  text(keys.map((k) => obj[k]).find((v) => typeof v === "string"));

function configSection(doc: Json): Json {
  const outer = firstObject(doc, ["projectConfig", "project_config", "productionPlan", "production_plan"]);
  if (!outer) return doc;
  return firstObject(outer, ["projectConfig", "project_config"]) ?? outer;
}

function readScriptLanguage(value: string): DramaProjectConfig["scriptLanguage"] {
  const v = value.trim().toLowerCase();
  if (v.includes("english") || v === "en" || v === "en-us" || v.includes("英文")) return "en";
  if (v.includes("chinese") || v === "zh" || v === "zh-cn" || v.includes("中文")) return "zh";
  return "";
}

function readNarrativeMode(value: string, schemaVersion: unknown): DramaProjectConfig["narrativeMode"] {
  const v = value.trim().toLowerCase();
  if (v === "story" || v === "drama" || v.includes("剧情")) return "story";
  if (v === "commentary" || v === "narration" || v.includes("解说")) return "commentary";
  const version = typeof schemaVersion === "number" ? schemaVersion : 0;
  return v === "" && version < 1 ? "story" : "";
}

const positiveCap = (value: unknown): number => (typeof value === "number" && value !== 0 ? value : 50);

export function readDramaProjectConfig(file: ProjectFileText | null | undefined): DramaProjectConfig {
  const config = configSection(parseJsonObject(file?.content));
  const delivery = firstObject(config, ["delivery", "videoDelivery", "video_delivery"]);
  const ratio =
    (delivery && firstText(delivery, ["videoAspectRatio", "video_aspect_ratio"])) ||
    firstText(config, ["aspectRatio", "aspect_ratio"]);
  const assetImage = firstObject(config, ["assetImage", "asset_image"]);
  const redraw = firstObject(config, ["redraw"]) ?? {};
  const style = firstOf(config, ["visualStyle", "visual_style"]);
  const styleObject = isPlainObject(style) ? style : {};
  return {
    aspectRatio: ratio,
    deliveryVideoAspectRatio: ratio,
    assetImageAspectRatio: (assetImage && firstText(assetImage, ["aspectRatio", "aspect_ratio"])) || "16:9",
    redrawImageConcurrencyCap: positiveCap(firstOf(redraw, ["imageConcurrencyCap", "image_concurrency_cap"])),
    redrawVideoConcurrencyCap: positiveCap(firstOf(redraw, ["videoConcurrencyCap", "video_concurrency_cap"])),
    visualStyleName: typeof style === "string" ? style : firstText(styleObject, ["name", "title", "styleName"]),
    visualStyleDescription: firstText(styleObject, ["description", "prompt"]),
    scriptLanguage: readScriptLanguage(firstText(config, ["scriptLanguage", "script_language"])),
    narrativeMode: readNarrativeMode(
      firstText(config, ["narrativeMode", "narrative_mode", "narrationMode", "narration_mode"]),
      firstOf(config, ["narrativeModeSchemaVersion", "narrative_mode_schema_version"]),
    ),
    narratorVoicePrompt: firstText(config, ["narratorVoicePrompt", "narrator_voice_prompt"]),
  };
}

export const deliveryAspectRatios = ["9:16", "16:9", "3:4", "4:3"] as const;

const resolutionPresets: Record<string, { width: number; height: number; name: string; description: string }> = {
  "16:9": { width: 1280, height: 720, name: "1280_720", description: "横屏 16:9" },
  "4:3": { width: 1280, height: 960, name: "1280_960", description: "横屏 4:3" },
  "3:4": { width: 960, height: 1280, name: "960_1280", description: "竖屏 3:4" },
  "9:16": { width: 720, height: 1280, name: "720_1280", description: "竖屏 9:16" },
};

function setOrDelete(obj: Json, key: string, value: unknown): void {
  if (value === undefined || value === "") delete obj[key];
  else obj[key] = value;
}

export type DramaSetting = keyof DramaProjectConfig;

/**
 * The document's text with the settings written into its "projectConfig".
 * With `changed`, only those settings are written (with the older spellings
 * of their members dropped); every other member keeps what the file holds.
 */
export function writeDramaProjectConfig(
  config: DramaProjectConfig,
  currentText: string,
  projectName: string,
  changed?: readonly DramaSetting[],
): string {
  const doc: Json = { ...parseJsonObject(currentText) };
  if (doc.projectName === undefined) doc.projectName = projectName;
  const old = firstObject(doc, ["projectConfig", "project_config"]) ?? {};
  const touches = (...settings: DramaSetting[]) => !changed || settings.some((s) => changed.includes(s));
  const next: Json = touches("narrativeMode") ? { ...old, narrativeModeSchemaVersion: 1 } : { ...old };
  const drop = (...keys: string[]) => keys.forEach((key) => delete next[key]);

  if (touches("visualStyleName", "visualStyleDescription")) {
    const oldStyle = isPlainObject(old.visualStyle) ? old.visualStyle : {};
    const style: Json = { ...oldStyle, name: config.visualStyleName.trim() };
    setOrDelete(style, "description", config.visualStyleDescription.trim());
    style.source = firstText(oldStyle, ["source", "sourceType", "source_type"]) || "workspace";
    next.visualStyle = style;
    drop("visual_style");
  }
  if (touches("aspectRatio", "deliveryVideoAspectRatio")) {
    const ratio = config.deliveryVideoAspectRatio || config.aspectRatio;
    if (ratio) {
      next.delivery = { ...(isPlainObject(old.delivery) ? old.delivery : {}), videoAspectRatio: ratio };
      setOrDelete(next, "resolution", resolutionPresets[ratio]);
    } else drop("delivery", "resolution");
    drop("aspectRatio", "aspect_ratio", "video_delivery");
  }
  if (touches("assetImageAspectRatio")) {
    next.assetImage = {
      ...(isPlainObject(old.assetImage) ? old.assetImage : {}),
      aspectRatio: config.assetImageAspectRatio || "16:9",
      resolution: "2K",
      width: 2560,
      height: 1440,
    };
    drop("asset_image");
  }
  const redraw: Json = { ...(isPlainObject(old.redraw) ? old.redraw : {}) };
  if (touches("redrawImageConcurrencyCap")) redraw.imageConcurrencyCap = config.redrawImageConcurrencyCap || 50;
  if (touches("redrawVideoConcurrencyCap")) redraw.videoConcurrencyCap = config.redrawVideoConcurrencyCap || 50;
  if (touches("redrawImageConcurrencyCap", "redrawVideoConcurrencyCap")) next.redraw = redraw;
  if (touches("scriptLanguage")) {
    const languageText = { en: "英文剧本", zh: "中文剧本", "": "" }[config.scriptLanguage];
    setOrDelete(next, "scriptLanguage", languageText);
    if (!languageText) drop("script_language");
  }
  if (touches("narrativeMode")) {
    setOrDelete(next, "narrativeMode", { story: "剧情模式", commentary: "解说模式", "": "" }[config.narrativeMode]);
    drop("narrative_mode", "narrationMode", "narration_mode");
  }
  if (touches("narratorVoicePrompt")) {
    setOrDelete(next, "narratorVoicePrompt", config.narratorVoicePrompt.trim());
    drop("narrator_voice_prompt");
  }

  doc.projectConfig = next;
  return JSON.stringify(doc, null, 2);
}

export function isDramaConfigComplete(config: DramaProjectConfig): boolean {
  const ratio = config.deliveryVideoAspectRatio || config.aspectRatio;
  return (
    (deliveryAspectRatios as readonly string[]).includes(ratio) &&
    config.scriptLanguage !== "" &&
    config.narrativeMode !== "" &&
    config.visualStyleName.trim() !== ""
  );
}
