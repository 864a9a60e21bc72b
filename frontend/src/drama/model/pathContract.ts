// The drama project's folder layout: the language defaults, overridden per
// project by the configuration file's `paths` and `pathRules`.
import {
  isPlainObject,
  normalizeProjectPath,
  parseJsonObject,
  pathLanguageOfTag,
  type PathLanguage,
  type ProjectFileText,
} from "../../shared/lib/projectPath";

export type { ProjectFileText };

export type DramaPathLanguage = PathLanguage;

export interface DramaPathContract {
  pathLanguage: DramaPathLanguage;
  paths: Record<string, string>;
  pathRules: Record<string, string>;
}

const sharedPaths = {
  uploads: ".mirevak/uploads",
  uploadIndex: ".mirevak/uploads/index.json",
  internalSceneGroups: ".mirevak/runs/scene_groups",
  videoIndex: ".mirevak/runs/video_index.json",
  videoFailureIndex: ".mirevak/runs/video_failure_index.json",
  videoLastFrameIndex: ".mirevak/runs/video_last_frame_index.json",
  videoLastFrames: ".mirevak/runs/last_frames",
};

export const dramaDefaultPaths: Record<DramaPathLanguage, Record<string, string>> = {
  "zh-CN": {
    ...sharedPaths,
    assets: "资产",
    sourceScripts: "剧本/原剧本",
    scriptParts: "剧本",
    characterDefinitions: "资产/角色/角色定义.json",
    sceneDefinitions: "资产/场景/场景定义.json",
    propDefinitions: "资产/道具/道具定义.json",
    ignoredAssets: "资产/已忽略资产.json",
    storyboardParts: "分镜",
    characters: "资产/角色",
    characterTurnarounds: "资产/角色/多视图",
    characterReferenceVideos: "资产/角色/视频参考",
    characterVoices: "资产/角色/音色",
    characterVoiceMapping: "资产/角色/音色/character_voice_mapping.json",
    narratorVoices: "资产/旁白/音色",
    narratorVoiceMapping: "资产/旁白/音色/narrator_voice_mapping.json",
    scenes: "资产/场景",
    props: "资产/道具",
    wardrobe: "资产/换装",
    audios: "合成/音频",
    referenceVideos: "自由生成/参考视频",
    freeGeneration: "自由生成",
    sceneGroups: "视频片段/分组方案",
    videoGroupPrompts: "视频片段/视频提示词",
    videoGroupConfirmation: "视频片段/分组方案/分组确认记录.json",
    generatedVideos: "视频片段/视频",
    videoHistory: "视频片段/视频/history",
    supplements: "补镜头",
    mergedVideos: "合成",
    subtitles: "合成/字幕",
    covers: "合成/封面",
  },
  "en-US": {
    ...sharedPaths,
    assets: "assets",
    sourceScripts: "screenplay/source",
    scriptParts: "screenplay",
    characterDefinitions: "assets/characters/character-definitions.json",
    sceneDefinitions: "assets/scenes/scene-definitions.json",
    propDefinitions: "assets/props/prop-definitions.json",
    ignoredAssets: "assets/ignored-assets.json",
    storyboardParts: "storyboards",
    characters: "assets/characters",
    characterTurnarounds: "assets/characters/turnarounds",
    characterReferenceVideos: "assets/characters/reference-videos",
    characterVoices: "assets/characters/voices",
    characterVoiceMapping: "assets/characters/voices/character_voice_mapping.json",
    narratorVoices: "assets/narrator/voices",
    narratorVoiceMapping: "assets/narrator/voices/narrator_voice_mapping.json",
    scenes: "assets/scenes",
    props: "assets/props",
    wardrobe: "assets/wardrobe",
    audios: "final/audio",
    referenceVideos: "free-generation/reference-videos",
    freeGeneration: "free-generation",
    sceneGroups: "video-clips/grouping-plans",
    videoGroupPrompts: "video-clips/video-prompts",
    videoGroupConfirmation: "video-clips/grouping-plans/grouping-confirmation.json",
    generatedVideos: "video-clips/videos",
    videoHistory: "video-clips/videos/history",
    supplements: "pickup-shots",
    mergedVideos: "final",
    subtitles: "final/subtitles",
    covers: "final/covers",
  },
};

const sharedRules = { scriptPartPattern: "EPNN.txt", storyboardPartPattern: "storyboard-EPXX.json" };
const freeGeneration = (root: string, kinds: string[]) =>
  Object.fromEntries(
    ["Image", "Text", "Video", "Audio"].map((kind, i) => [
      `freeGeneration${kind}Pattern`,
      `${root}/YYYY-MM-DD-HH/${kinds[i]}/*`,
    ]),
  );

export const dramaDefaultPathRules: Record<DramaPathLanguage, Record<string, string>> = {
  "zh-CN": {
    ...sharedRules,
    sourceScreenplayFileName: "原剧本.txt",
    wardrobePartPattern: "资产/换装/EPXX_换装.json",
    sceneGroupPattern: "视频片段/分组方案/EPXX 视频分组方案.json",
    videoGroupPromptPattern: "视频片段/视频提示词/EPXX 视频提示词.json",
    supplementOutputPattern: "补镜头/EPXX/GROUPNN_补镜头MM.*",
    mergedVideoPattern: "合成/EPXX/EPXX.mp4",
    coverFilePattern: "合成/封面/{projectName}.png",
    untitledCoverFilePattern: "合成/封面/{projectName}_无标题.png",
    ...freeGeneration("自由生成", ["图片", "文本", "视频", "音频"]),
  },
  "en-US": {
    ...sharedRules,
    sourceScreenplayFileName: "source-screenplay.txt",
    wardrobePartPattern: "assets/wardrobe/EPXX-wardrobe.json",
    sceneGroupPattern: "video-clips/grouping-plans/EPXX-video-grouping-plan.json",
    videoGroupPromptPattern: "video-clips/video-prompts/EPXX-video-prompts.json",
    supplementOutputPattern: "pickup-shots/EPXX/GROUPNN-pickup-shotMM.*",
    mergedVideoPattern: "final/EPXX/EPXX.mp4",
    coverFilePattern: "final/covers/{projectName}.png",
    untitledCoverFilePattern: "final/covers/{projectName}-untitled.png",
    ...freeGeneration("free-generation", ["images", "text", "videos", "audio"]),
  },
};

const zhSegments = new Set(["剧本", "资产", "分镜"]);
const enSegments = new Set(["screenplay", "storyboards", "video-clips"]);

function guessLanguage(paths: unknown): DramaPathLanguage {
  if (!isPlainObject(paths)) return "zh-CN";
  const segments = Object.values(paths)
    .filter((v): v is string => typeof v === "string")
    .flatMap((v) => normalizeProjectPath(v).split("/"));
  if (segments.some((s) => zhSegments.has(s))) return "zh-CN";
  if (segments.some((s) => enSegments.has(s.toLowerCase()))) return "en-US";
  return "zh-CN";
}

/** An overlay counts only when every one of its values is a text. */
function textOverlay(value: unknown): Record<string, string> {
  if (!isPlainObject(value)) return {};
  const values = Object.values(value);
  if (!values.every((v) => typeof v === "string")) return {};
  return Object.fromEntries(
    Object.entries(value as Record<string, string>).map(([k, v]) => [k, normalizeProjectPath(v)]),
  );
}

export function readDramaPathContract(file: ProjectFileText | null | undefined): DramaPathContract {
  const doc = parseJsonObject(file?.content);
  const structure = doc.structureContract;
  const declared = pathLanguageOfTag(isPlainObject(structure) ? structure.pathLanguage : doc.pathLanguage);
  const pathLanguage = declared ?? guessLanguage(doc.paths);
  return {
    pathLanguage,
    paths: { ...dramaDefaultPaths[pathLanguage], ...textOverlay(doc.paths) },
    pathRules: { ...dramaDefaultPathRules[pathLanguage], ...textOverlay(doc.pathRules) },
  };
}
