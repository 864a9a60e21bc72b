// The settings draft of the drama panel: the narrator sentence that commentary
// mode starts from, and when the draft differs from the stored settings.
import { parseJsonText } from "../../shared/lib/projectPath";
import type { DramaProjectConfig, DramaSetting } from "../model/projectConfig";

const storySentence =
  "女生，绘声绘色的讲故事声音，快节奏说出：今天我给大家讲一个故事，故事说的是一个老头，号召子孙不断挖土，最终搬走了一座山的故事。";

export const defaultNarratorVoicePrompt = `请生成一个 5 秒的音频。${storySentence}`;

// Sentences earlier versions filled in; they are replaced by the current one.
const olderDefaults = [
  "请为生成一个 4 秒的旁白音色。",
  "请生成一个 4 秒的旁白音色。",
  "请生成一个 5 秒的旁白音色。",
].map((opening) => `${opening}${storySentence}`);

/** The draft with the narrator sentence filled in or brought up to date in commentary mode. */
export function withNarratorDefault(config: DramaProjectConfig): DramaProjectConfig {
  if (config.narrativeMode !== "commentary") return config;
  const prompt = narratorPromptOrDefault(config.narratorVoicePrompt);
  return prompt === config.narratorVoicePrompt ? config : { ...config, narratorVoicePrompt: prompt };
}

/** A narrator sentence, or the current default when it is empty or one an earlier version filled in. */
export function narratorPromptOrDefault(prompt: string): string {
  const trimmed = prompt.trim();
  return trimmed !== "" && !olderDefaults.includes(trimmed) ? prompt : defaultNarratorVoicePrompt;
}

const compared: DramaSetting[] = [
  "aspectRatio",
  "deliveryVideoAspectRatio",
  "assetImageAspectRatio",
  "redrawImageConcurrencyCap",
  "redrawVideoConcurrencyCap",
  "scriptLanguage",
  "narrativeMode",
  "narratorVoicePrompt",
  "visualStyleName",
  "visualStyleDescription",
];

export function draftDiffers(draft: DramaProjectConfig, stored: DramaProjectConfig): boolean {
  return compared.some((key) => draft[key] !== stored[key]);
}

export const sameSettings = (a: DramaProjectConfig, b: DramaProjectConfig) => !draftDiffers(a, b);

/** The settings the draft changed since `base`. */
export const changedSettings = (base: DramaProjectConfig, draft: DramaProjectConfig): DramaSetting[] =>
  compared.filter((key) => draft[key] !== base[key]);

/** The settings the user changed since `base`, laid over `theirs` (the document as it is now). */
export function rebaseSettings(
  base: DramaProjectConfig,
  mine: DramaProjectConfig,
  theirs: DramaProjectConfig,
): DramaProjectConfig {
  const merged = { ...theirs };
  for (const key of changedSettings(base, mine)) Object.assign(merged, { [key]: mine[key] });
  return merged;
}

/** Whether the gallery's style list was built for this member and language. */
export function styleListIsCurrent(
  text: string | null,
  memberRegion: "CN" | "EN" | null,
  uiLanguage: string | null,
): boolean {
  let doc: unknown;
  try {
    doc = parseJsonText(text ?? "");
  } catch {
    return false;
  }
  if (typeof doc !== "object" || doc === null || Array.isArray(doc)) return false;
  const list = doc as Record<string, unknown>;
  if (typeof list.source !== "string" || !list.source.startsWith("member-style-list")) return false;
  if (!Array.isArray(list.styles) || list.styles.length === 0) return false;
  const region = typeof list.region === "string" ? list.region.toUpperCase() : "";
  if (memberRegion && region !== memberRegion) return false;
  const language = typeof list.uiLanguage === "string" ? list.uiLanguage.toLowerCase() : "";
  const normalized = language.startsWith("en") ? "en-US" : language.startsWith("zh") ? "zh-CN" : "";
  return !uiLanguage || normalized === uiLanguage;
}
