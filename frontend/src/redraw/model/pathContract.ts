// The redraw project's folder layout: the language defaults, overridden per
// project by the manifest the native side writes.
import {
  isPlainObject,
  parseJsonObject,
  pathLanguageOfTag,
  type PathLanguage,
  type ProjectFileText,
} from "../../shared/lib/projectPath";

export type RedrawPathLanguage = PathLanguage;

export interface RedrawPathContract {
  contractId: string;
  pathLanguage: RedrawPathLanguage;
  paths: Record<string, string>;
  pathRules: Record<string, string>;
}

const bothLanguages = (zh: string, en: string) => ({ "zh-CN": zh, "en-US": en });

const pathTable: Record<string, Record<RedrawPathLanguage, string>> = {
  projectManifest: bothLanguages(".mirevak/project_manifest.json", ".mirevak/project_manifest.json"),
  internalRoot: bothLanguages(".mirevak/redraw", ".mirevak/redraw"),
  sourceVideos: bothLanguages("原视频", "source-videos"),
  sourceVideoSegments: bothLanguages("原视频/视频切片", "source-videos/video-segments"),
  sourceAudio: bothLanguages("原视频/音频", "source-videos/audio"),
  analysis: bothLanguages("视频分析", "video-analysis"),
  analysisProcess: bothLanguages("视频分析/分析过程", "video-analysis/process"),
  audioTranscripts: bothLanguages("视频分析/分析过程/音频识别", "video-analysis/process/audio-transcripts"),
  videoAnalysis: bothLanguages("视频分析/分析过程/视频分析", "video-analysis/process/video-understanding"),
  analysisResults: bothLanguages("视频分析/分析结果", "video-analysis/results"),
  sourceStoryboards: bothLanguages("视频分析/分析结果/原片分镜", "video-analysis/results/source-storyboards"),
  sourceAssets: bothLanguages("视频分析/分析结果/原片资产", "video-analysis/results/source-assets"),
  targetAssets: bothLanguages("目标资产", "target-assets"),
  targetCharacters: bothLanguages("目标资产/角色", "target-assets/characters"),
  targetCharacterImages: bothLanguages("目标资产/角色/图片", "target-assets/characters/images"),
  targetCharacterTurnarounds: bothLanguages("目标资产/角色/三视图", "target-assets/characters/turnarounds"),
  targetCharacterReferenceVideos: bothLanguages("目标资产/角色/视频参考", "target-assets/characters/reference-videos"),
  targetCharacterVoices: bothLanguages("目标资产/角色/音色", "target-assets/characters/voices"),
  targetScenes: bothLanguages("目标资产/场景", "target-assets/scenes"),
  targetSceneImages: bothLanguages("目标资产/场景/图片", "target-assets/scenes/images"),
  targetProps: bothLanguages("目标资产/道具", "target-assets/props"),
  targetPropImages: bothLanguages("目标资产/道具/图片", "target-assets/props/images"),
  targetWardrobe: bothLanguages("目标资产/换装", "target-assets/wardrobe"),
  targetSubtitles: bothLanguages("目标字幕", "target-subtitles"),
  targetStoryboards: bothLanguages("目标分镜", "target-storyboards"),
  videoSegments: bothLanguages("视频片段", "video-clips"),
  videoGroupPlans: bothLanguages("视频片段/分组方案", "video-clips/grouping-plans"),
  videoPrompts: bothLanguages("视频片段/视频提示词", "video-clips/video-prompts"),
  groupStoryboards: bothLanguages("视频片段/故事板", "video-clips/storyboards"),
  videoOutputs: bothLanguages("视频片段/视频", "video-clips/videos"),
  supplements: bothLanguages("补镜头", "pickup-shots"),
  finalOutputs: bothLanguages("合成", "final"),
  finalSubtitles: bothLanguages("合成/字幕", "final/subtitles"),
  finalAudio: bothLanguages("合成/音频", "final/audio"),
  groupVideoHistory: bothLanguages(".mirevak/redraw/history/video-groups", ".mirevak/redraw/history/video-groups"),
};

const ruleTable: Record<string, Record<RedrawPathLanguage, string>> = {
  sourceCharacterAssetPath: bothLanguages(
    "视频分析/分析结果/原片资产/原片角色.json",
    "video-analysis/results/source-assets/source-characters.json",
  ),
  sourceSceneAssetPath: bothLanguages(
    "视频分析/分析结果/原片资产/原片场景.json",
    "video-analysis/results/source-assets/source-scenes.json",
  ),
  sourcePropAssetPath: bothLanguages(
    "视频分析/分析结果/原片资产/原片道具.json",
    "video-analysis/results/source-assets/source-props.json",
  ),
  characterDefinitionPath: bothLanguages(
    "目标资产/角色/角色定义.json",
    "target-assets/characters/character-definitions.json",
  ),
  characterMainImageConfirmationPath: bothLanguages(
    "目标资产/角色/角色主图确认记录.json",
    "target-assets/characters/character-main-image-confirmations.json",
  ),
  characterVoicePlanPath: bothLanguages(
    "目标资产/角色/角色音色方案.md",
    "target-assets/characters/character-voice-plan.md",
  ),
  characterVoiceMappingPath: bothLanguages(
    "目标资产/角色/音色/character_voice_mapping.json",
    "target-assets/characters/voices/character_voice_mapping.json",
  ),
  sceneDefinitionPath: bothLanguages("目标资产/场景/场景定义.json", "target-assets/scenes/scene-definitions.json"),
  propDefinitionPath: bothLanguages("目标资产/道具/道具定义.json", "target-assets/props/prop-definitions.json"),
  ignoredAssetsPath: bothLanguages("目标资产/已忽略资产.json", "target-assets/ignored-assets.json"),
  wardrobePattern: bothLanguages("目标资产/换装/EPXX_换装.json", "target-assets/wardrobe/EPXX-wardrobe.json"),
  targetSubtitlePattern: bothLanguages("目标字幕/目标字幕_EPXX.srt", "target-subtitles/target-subtitles-EPXX.srt"),
  targetStoryboardPattern: bothLanguages("目标分镜/storyboard-EPXX.json", "target-storyboards/storyboard-EPXX.json"),
  sourceCheckedStoryboardPattern: bothLanguages(
    "目标分镜/storyboard-EPXX_根据原片自检版.json",
    "target-storyboards/storyboard-EPXX-source-check.json",
  ),
  sourceStoryboardPattern: bothLanguages(
    "视频分析/分析结果/原片分镜/source_shot_EPXX.json",
    "video-analysis/results/source-storyboards/source-shot-EPXX.json",
  ),
  groupingPattern: bothLanguages(
    "视频片段/分组方案/EPXX 视频分组方案.json",
    "video-clips/grouping-plans/EPXX-grouping-plan.json",
  ),
  groupingConfirmationPath: bothLanguages(
    "视频片段/分组方案/分组确认记录.json",
    "video-clips/grouping-plans/grouping-confirmation.json",
  ),
  videoPromptsPattern: bothLanguages(
    "视频片段/视频提示词/EPXX 视频提示词.json",
    "video-clips/video-prompts/EPXX-video-prompts.json",
  ),
  episodeVideoDirPattern: bothLanguages("视频片段/视频/EPXX", "video-clips/videos/EPXX"),
  groupStoryboardPattern: bothLanguages("视频片段/故事板/EPXX/GROUPXX.png", "video-clips/storyboards/EPXX/GROUPXX.png"),
  supplementOutputPattern: bothLanguages("补镜头/EPXX/GROUPXX_补镜头NN.mp4", "pickup-shots/EPXX/GROUPXX-pickup-NN.mp4"),
  finalVideoPattern: bothLanguages("合成/EPXX/EPXX.mp4", "final/EPXX/EPXX.mp4"),
  subtitlePattern: bothLanguages("合成/字幕/EPXX.srt", "final/subtitles/EPXX.srt"),
  assemblyRecordPattern: bothLanguages("合成/EPXX/EPXX_合成记录.json", "final/EPXX/EPXX-assembly-record.json"),
  characterTurnaroundPattern: bothLanguages(
    "目标资产/角色/三视图/{name}_多视图.png",
    "target-assets/characters/turnarounds/{name}-turnaround.png",
  ),
};

const byLanguage = (table: Record<string, Record<RedrawPathLanguage, string>>) => (language: RedrawPathLanguage) =>
  Object.fromEntries(Object.entries(table).map(([key, values]) => [key, values[language]]));

export const redrawDefaultPaths = { "zh-CN": byLanguage(pathTable)("zh-CN"), "en-US": byLanguage(pathTable)("en-US") };
export const redrawDefaultPathRules = {
  "zh-CN": byLanguage(ruleTable)("zh-CN"),
  "en-US": byLanguage(ruleTable)("en-US"),
};

export const defaultContractId = "redraw-project-structure/v3";

function languageOf(manifest: Record<string, unknown>): RedrawPathLanguage {
  const structure = isPlainObject(manifest.structureContract) ? manifest.structureContract : {};
  const declared = typeof structure.pathLanguage === "string" ? structure.pathLanguage : manifest.pathLanguage;
  const tagged = pathLanguageOfTag(declared);
  if (tagged) return tagged;
  const joined = isPlainObject(manifest.paths)
    ? Object.values(manifest.paths)
        .filter((v) => typeof v === "string")
        .join("\n")
    : "";
  return joined.includes("target-assets/") || joined.includes("target-storyboards/") ? "en-US" : "zh-CN";
}

/** Non-blank text members, trimmed; anything else keeps the default. */
function textMembers(value: unknown): Record<string, string> {
  if (!isPlainObject(value)) return {};
  return Object.fromEntries(
    Object.entries(value)
      .filter((entry): entry is [string, string] => typeof entry[1] === "string" && entry[1].trim() !== "")
      .map(([k, v]) => [k, v.trim()]),
  );
}

export function readRedrawPathContract(manifest?: ProjectFileText | null): RedrawPathContract {
  const doc = parseJsonObject(manifest?.content);
  const structure = isPlainObject(doc.structureContract) ? doc.structureContract : {};
  const id = typeof structure.id === "string" ? structure.id.trim() : "";
  const pathLanguage = languageOf(doc);
  return {
    contractId: id || defaultContractId,
    pathLanguage,
    paths: { ...redrawDefaultPaths[pathLanguage], ...textMembers(doc.paths) },
    pathRules: { ...redrawDefaultPathRules[pathLanguage], ...textMembers(doc.pathRules) },
  };
}

/** EP07, EP12, EP123. */
export const episodeCode = (episode: number): string => `EP${String(episode).padStart(2, "0")}`;

export type RuleReplacements = Partial<Record<"EPXX" | "GROUPXX" | "NN" | "{name}", string>>;

export function renderPathRule(contract: RedrawPathContract, ruleKey: string, replacements: RuleReplacements): string {
  let text = contract.pathRules[ruleKey] ?? "";
  for (const [placeholder, value] of Object.entries(replacements))
    if (value !== undefined) text = text.split(placeholder).join(value);
  return text;
}

const episodeRule = (ruleKey: string) => (contract: RedrawPathContract, episode: number) =>
  renderPathRule(contract, ruleKey, { EPXX: episodeCode(episode) });

export const targetStoryboardPath = episodeRule("targetStoryboardPattern");
export const groupingPlanPath = episodeRule("groupingPattern");
export const videoPromptsPath = episodeRule("videoPromptsPattern");
export const finalVideoPath = episodeRule("finalVideoPattern");
