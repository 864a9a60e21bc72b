// Pickup ("supplement") shots: the request a group's shots become, the
// checks made before a paid generation is submitted, and where the new clip
// is written. Both the drama and the redraw episode canvases use these.
import type { EpisodeGroup, EpisodeShot } from "../episodeGroup";
import { isAudioPath, isVideoPath, type EpisodeAsset } from "../media";
import { fileNameOf } from "../names";
import { isPlainObject } from "../tolerantJson";
import type { TextName, Translate } from "../../shared/lib/textKeys";

export type SupplementWorkflow = "drama" | "redraw";
export type SupplementReferenceKind = "image" | "video" | "audio";

/** What a canvas hands to the dialog. */
export interface SupplementDraft {
  group: EpisodeGroup;
  shots: EpisodeShot[];
  contextVideos: EpisodeAsset[];
  references: EpisodeAsset[];
  outputPath: string;
}

export interface StartSupplementTaskRequest {
  jobId: string;
  workflow: SupplementWorkflow;
  episode: string;
  group: string;
  sourceShotIds: string[];
  sourceShotOrdinals: number[];
  prompt: string;
  references: { kind: SupplementReferenceKind; name: string; path: string }[];
  model: string;
  durationSeconds: number;
  aspectRatio: string;
  outputPath: string;
  metadataPath: string;
  unsupportedVideoReferencesConfirmed: boolean;
}

export const SUPPLEMENT_MODELS = [
  { id: "sd2.0-720p", key: "seedance20", creditsPerSecond: 250 },
  { id: "sd2_mini_720p", key: "seedance20Mini", creditsPerSecond: 125 },
  { id: "sd2.0-1080p", key: "seedance201080p", creditsPerSecond: 625 },
  { id: "sd2.0-fast-720p", key: "seedance20Fast", creditsPerSecond: 200 },
  { id: "happy-horse-720p", key: "happyHorse720p", creditsPerSecond: 180 },
  { id: "happy-horse-1080p", key: "happyHorse1080p", creditsPerSecond: 320 },
  { id: "kling-3.0-omni-720p", key: "kling30Omni720p", creditsPerSecond: 250 },
  { id: "minimax-h3-768p", key: "minimaxH3768p", creditsPerSecond: 165 },
  { id: "minimax-h3-768p-cheap", key: "minimaxH3768pCheap", creditsPerSecond: 50 },
  { id: "minimax-h3-2k", key: "minimaxH32k", creditsPerSecond: 250 },
  { id: "minimax-h3-2k-cheap", key: "minimaxH32kCheap", creditsPerSecond: 85 },
] as const;
export const DEFAULT_SUPPLEMENT_MODEL = "sd2.0-720p";

/** The model's name as people know it; an id outside the table is shown as it is. */
export function supplementModelName(id: string, t: Translate): string {
  const known = SUPPLEMENT_MODELS.find((model) => model.id === id);
  return known ? t(`agent.desktop.skillCanvas.episodeCanvas.supplementModels.${known.key}`) : id;
}

/** These models take no video references. */
export const takesNoVideo = (model: string) => model.startsWith("minimax-h3-");

const assetPath = (asset: EpisodeAsset) => asset.media?.path || asset.path || "";

export function supplementReferenceKind(asset: EpisodeAsset): SupplementReferenceKind {
  const path = assetPath(asset);
  if (asset.kind === "audio" || asset.media?.role === "voice" || isAudioPath(path)) return "audio";
  if (asset.media?.role === "video" || isVideoPath(path)) return "video";
  return "image";
}

/** Σ max(1, duration), rounded up; 5 for nothing; then kept within 4..15 seconds. */
export function supplementDuration(shots: readonly Pick<EpisodeShot, "durationSeconds">[]): number {
  const sum = Math.ceil(shots.reduce((total, shot) => total + Math.max(1, shot.durationSeconds ?? 0), 0));
  return Math.min(15, Math.max(4, sum === 0 ? 5 : sum));
}

const KIND_WORDS = {
  zh: { audio: "音频", image: "图片", video: "视频" },
  en: { audio: "Audio", image: "Image", video: "Video" },
};
const isChinese = (language: string) => language.toLowerCase().startsWith("zh");

export function referenceInfoLine(assets: readonly EpisodeAsset[], language: string): string {
  if (assets.length === 0) return "";
  const zh = isChinese(language);
  const counters = { audio: 0, image: 0, video: 0 };
  const items = assets.map((asset) => {
    const kind = supplementReferenceKind(asset);
    counters[kind] += 1;
    const word = (zh ? KIND_WORDS.zh : KIND_WORDS.en)[kind];
    const file = fileNameOf(assetPath(asset)) || asset.name;
    const about = asset.detail || asset.name;
    return zh
      ? `${word} ${counters[kind]} 是（${about}：${asset.name}，文件：${file}）`
      : `${word} ${counters[kind]} is (${about}: ${asset.name}, file: ${file})`;
  });
  return zh ? `参考信息说明：${items.join("；")}` : `Reference info: ${items.join("; ")}`;
}

const REFERENCE_LINE = /^\s*(参考信息说明：|Reference info:)/;

/** The prompt with every old reference line removed and the new one put first. */
export function withReferenceLine(prompt: string, line: string): string {
  const rest = prompt.split("\n").filter((text) => !REFERENCE_LINE.test(text));
  return [line, ...rest].filter((text, i) => i > 0 || text !== "").join("\n");
}

export const REQUIREMENTS = {
  zh: "要求：不要字幕，不要背景音乐，人物说话音色与参考音频视频完全一致，但台词严格以分镜中的为准，不要重复参考音频视频中的台词。视频全程禁止出现外形、着装、配饰完全一致的人物，禁止生成同款分身、双胞胎效果，同一画面中仅保留单个对应人物，不出现人物重复复刻。如果有角色不在参考图或视频里，也不要复刻已有参考的角色外形，尤其是群演、路人、背景群体，不能全都一个样子，也不能像任何一个角色。注意透视关系，人物、场景、道具比列协调。场景参考图中有多个视角，请你灵活理解。增加必要的音效和对白。依据需要演绎场景和道具的大小方位和方向，人物要完全一致。人物的心理 OS 不要说出来，只有声音但是嘴不要动。旁白说话的时候，画面里的人物不要念旁白的台词。只有剧情中要求角色说话时，嘴巴才能动。不要让台词结束在最后一秒。要把台词完整说完，之后还有 至少0.5s时间。如果有手机，电脑，笔记本等带有屏幕的设备，如果它背对画面，不要把显示屏上的内容放在设备的背面。",
  en: "Requirements: no subtitles or background music. Character voices must exactly match the reference audio/video, but dialogue must strictly follow the storyboard and must not repeat dialogue from the reference audio/video. Throughout the video, do not show characters with completely identical appearances, outfits, or accessories; do not generate clones or twin effects; keep only one instance of each corresponding character in a frame and do not duplicate characters. If a character is absent from the reference images or videos, do not copy any referenced character's appearance; extras, passersby, and background crowds in particular must look varied and must not resemble any existing character. Preserve accurate perspective and proportional consistency across characters, environments, and props. Interpret multi-angle scene references flexibly. Add necessary sound effects and dialogue. Interpret scene and prop size, placement, and direction as needed while keeping characters fully consistent. Inner monologue must not be spoken aloud; it should be heard only as voice-over while the character's mouth remains still. When narration is playing, on-screen characters must not speak or lip-sync the narrator's lines. Characters' mouths may move only when the story explicitly requires them to speak. Finish dialogue before the final second and leave at least 0.5 seconds afterward. If a phone, computer, laptop, or other screen-equipped device faces away from the camera, do not place the display content on the back of the device.",
};

function styleOf(config: unknown): string {
  if (!isPlainObject(config)) return "";
  const style = config.style ?? config.visualStyle ?? config.visual_style;
  if (isPlainObject(style)) {
    const text = [style.description, style.prompt, style.name, style.title, style.styleName].find(
      (value) => typeof value === "string" && value.trim(),
    );
    return typeof text === "string" ? text.trim() : "";
  }
  return typeof style === "string" || typeof style === "number" ? String(style).trim() : "";
}

export function initialSupplementPrompt(input: {
  references: readonly EpisodeAsset[];
  shots: readonly EpisodeShot[];
  projectConfig: unknown;
  language: string;
}): string {
  const zh = isChinese(input.language);
  const style = styleOf(input.projectConfig);
  const payloads = input.shots.map((shot) => shot.payload);
  return [
    referenceInfoLine(input.references, input.language),
    zh ? REQUIREMENTS.zh : REQUIREMENTS.en,
    style ? `${zh ? "画面风格：" : "Visual style: "}${style}` : "",
    payloads.length ? JSON.stringify(payloads.length === 1 ? payloads[0] : payloads, null, 2) : "",
  ]
    .filter(Boolean)
    .join("\n");
}

const RATIO = /^\s*\d+(?:\.\d+)?\s*:\s*\d+(?:\.\d+)?\s*$/;
const positiveRatio = (value: unknown) =>
  typeof value === "string" && RATIO.test(value) && value.split(":").every((part) => Number(part) > 0)
    ? value.replace(/\s/g, "")
    : "";

/** The project's video aspect ratio (such as 9:16), or "" when none is set. */
export function supplementAspectRatio(config: unknown): string {
  if (!isPlainObject(config)) return "";
  const delivery = isPlainObject(config.delivery) ? config.delivery : {};
  const resolution = [config.video_resolution, config.videoResolution].find(isPlainObject) ?? {};
  const candidates = [
    delivery.videoAspectRatio,
    delivery.video_aspect_ratio,
    resolution.aspect_ratio,
    resolution.aspectRatio,
    config.videoAspectRatio,
    config.video_aspect_ratio,
    config.aspectRatio,
    config.aspect_ratio,
  ];
  return candidates.map(positiveRatio).find(Boolean) ?? "";
}

/** "GROUP" and the two-digit number; else the label made safe for a file name; else "GROUP". */
export function supplementGroupCode(group: Pick<EpisodeGroup, "groupNumber" | "groupLabel">): string {
  if (group.groupNumber && group.groupNumber > 0) return `GROUP${String(group.groupNumber).padStart(2, "0")}`;
  const safe = group.groupLabel.replace(/[^A-Za-z0-9_-]/g, "_");
  return safe || "GROUP";
}

export const supplementEpisodeOf = (group: Pick<EpisodeGroup, "id">) => group.id.split(":")[0];

const LIMITS: Record<SupplementReferenceKind, number> = { image: 9, video: 3, audio: 3 };

export interface ReferenceCounts {
  image: number;
  video: number;
  audio: number;
}

export function referenceCounts(references: readonly EpisodeAsset[]): ReferenceCounts {
  const counts = { image: 0, video: 0, audio: 0 };
  for (const reference of references) counts[supplementReferenceKind(reference)] += 1;
  return counts;
}

/** The first counted kind over its limit (audio, image, then video unless the model takes none). */
export function referenceLimitError(
  references: readonly EpisodeAsset[],
  model: string,
): { kind: SupplementReferenceKind; count: number; limit: number } | null {
  const counts = referenceCounts(references);
  const kinds: SupplementReferenceKind[] = takesNoVideo(model) ? ["audio", "image"] : ["audio", "image", "video"];
  const kind = kinds.find((candidate) => counts[candidate] > LIMITS[candidate]);
  return kind ? { kind, count: counts[kind], limit: LIMITS[kind] } : null;
}

/** The sequence after the highest used among files and queued tasks with this prefix and suffix. */
export function nextSupplementOutputPath(prefix: string, suffix: string, usedPaths: readonly string[]): string {
  const lowerPrefix = prefix.toLowerCase();
  const lowerSuffix = suffix.toLowerCase();
  let highest = 0;
  for (const path of usedPaths) {
    const lower = path.trim().replace(/\\/g, "/").toLowerCase();
    if (!lower.startsWith(lowerPrefix) || !lower.endsWith(lowerSuffix)) continue;
    const middle = lower.slice(lowerPrefix.length, lower.length - lowerSuffix.length);
    if (/^\d+$/.test(middle)) highest = Math.max(highest, Number(middle));
  }
  return `${prefix}${String(highest + 1).padStart(2, "0")}${suffix}`;
}

/** A drama pickup shot's name before and after its sequence number. */
export function dramaSupplementAffixes(
  supplementsFolder: string,
  episode: string,
  groupCode: string,
  pathLanguage: string,
) {
  const word = pathLanguage === "en-US" ? "-pickup-shot" : "_补镜头";
  return { prefix: `${supplementsFolder}/${episode}/${groupCode}${word}`, suffix: ".mp4" };
}

/** A rendered file pattern split at its sequence placeholder. */
export function splitAtSequence(pattern: string, placeholder = "NN") {
  const at = pattern.lastIndexOf(placeholder);
  return at < 0
    ? { prefix: pattern.replace(/\.[^./]+$/, ""), suffix: pattern.slice(pattern.replace(/\.[^./]+$/, "").length) }
    : { prefix: pattern.slice(0, at), suffix: pattern.slice(at + placeholder.length) };
}

/** The previous, current and next group videos as preview-only context, without repeats. */
export function supplementContextVideos(
  groups: readonly EpisodeGroup[],
  group: EpisodeGroup,
  label: (which: "previous" | "current" | "next", groupLabel: string) => string,
): EpisodeAsset[] {
  const at = groups.findIndex((candidate) => candidate.id === group.id);
  const around: ["previous" | "current" | "next", EpisodeGroup | undefined][] = [
    ["previous", at > 0 ? groups[at - 1] : undefined],
    ["current", group],
    ["next", at >= 0 ? groups[at + 1] : undefined],
  ];
  const seen = new Set<string>();
  return around.flatMap(([which, neighbour]) => {
    const video = neighbour?.video;
    if (!neighbour || !video || seen.has(video.path.toLowerCase())) return [];
    seen.add(video.path.toLowerCase());
    return [
      {
        id: `context:${which}:${video.path}`,
        kind: "asset" as const,
        name: label(which, neighbour.groupLabel),
        detail: "",
        path: video.path,
        media: video,
      },
    ];
  });
}

/** The group's references without the context videos and without repeats. */
export function supplementReferencesOf(group: EpisodeGroup, contextVideos: readonly EpisodeAsset[]): EpisodeAsset[] {
  const context = new Set(contextVideos.map((video) => assetPath(video).toLowerCase()));
  const seen = new Set<string>();
  return group.references.filter((reference) => {
    const key = assetPath(reference).toLowerCase() || reference.id;
    if (context.has(key) || seen.has(key)) return false;
    seen.add(key);
    return true;
  });
}

export function newSupplementJobId(random: () => string = () => crypto.randomUUID()): string {
  try {
    return `supplement-${random()}`;
  } catch {
    const hex = Math.floor(Math.random() * 0xffffffff).toString(16);
    return `supplement-${Date.now()}-${hex}`;
  }
}

export type SupplementCheck =
  | { kind: "request"; request: StartSupplementTaskRequest }
  | { kind: "confirmVideo" }
  | {
      kind: "error";
      key: TextName<"agent.desktop.skillCanvas.episodeCanvas">;
      values?: { kind: SupplementReferenceKind; count: number; limit: number };
    };

export interface SupplementSubmission {
  draft: SupplementDraft;
  workflow: SupplementWorkflow;
  prompt: string;
  references: readonly EpisodeAsset[];
  model: string;
  projectConfig: unknown;
  language: string;
  videoConfirmed: boolean;
  jobId: string;
}

/**
 * Checks a submission in the order the user meets the problems and builds
 * the request. Everything a paid generation would be refused for is caught
 * here, before any task is shown as submitting.
 */
export function checkSupplement(input: SupplementSubmission): SupplementCheck {
  const { draft, model } = input;
  if (!input.prompt.trim()) return { kind: "error", key: "supplementPromptRequired" };
  const noVideo = takesNoVideo(model);
  const hasVideo = input.references.some((reference) => supplementReferenceKind(reference) === "video");
  if (noVideo && hasVideo && !input.videoConfirmed) return { kind: "confirmVideo" };
  const sent = noVideo
    ? input.references.filter((reference) => supplementReferenceKind(reference) !== "video")
    : [...input.references];
  if (sent.length === 0) {
    return { kind: "error", key: noVideo ? "supplementCheapImageRequired" : "supplementReferenceRequired" };
  }
  // These models refuse audio-only input; an image must be among what is sent.
  if (noVideo && !sent.some((reference) => supplementReferenceKind(reference) === "image")) {
    return { kind: "error", key: "supplementCheapImageRequired" };
  }
  const limit = referenceLimitError(input.references, model);
  if (limit) return { kind: "error", key: "supplementReferenceLimit", values: { ...limit } };
  const aspectRatio = supplementAspectRatio(input.projectConfig);
  if (!aspectRatio) return { kind: "error", key: "supplementAspectRatioRequired" };
  const prompt = noVideo ? withReferenceLine(input.prompt, referenceInfoLine(sent, input.language)) : input.prompt;
  return {
    kind: "request",
    request: {
      jobId: input.jobId,
      workflow: input.workflow,
      episode: supplementEpisodeOf(draft.group),
      group: supplementGroupCode(draft.group),
      sourceShotIds: draft.shots.map((shot) => shot.label),
      sourceShotOrdinals: draft.shots.map((shot) => shot.ordinal),
      prompt,
      references: sent.map((reference) => ({
        kind: supplementReferenceKind(reference),
        name: reference.name,
        path: assetPath(reference),
      })),
      model,
      durationSeconds: supplementDuration(draft.shots),
      aspectRatio,
      outputPath: draft.outputPath,
      metadataPath: draft.outputPath.replace(/\.[^./]+$/, "") + ".json",
      unsupportedVideoReferencesConfirmed: noVideo && hasVideo,
    },
  };
}

/** Shots 1 and 3 are not a run; 2 and 3 are. */
export const isContiguous = (ordinals: readonly number[]) =>
  [...ordinals].sort((a, b) => a - b).every((ordinal, i, all) => i === 0 || ordinal === all[i - 1] + 1);
