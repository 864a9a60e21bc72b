// Which of a drama project's files hold the JSON documents the workspace
// reads: definitions first, then the fixed indexes, then episode documents.
import type { WorkspaceEntry } from "../../bridge/records";
import { compareNatural, fileNameOf, folderTest, normalizeProjectPath } from "../../shared/lib/projectPath";
import type { DramaPathContract } from "./pathContract";

const olderDefinitionFiles = [
  "资产/角色/角色定义.json",
  "assets/script/step1_out.json",
  "资产/场景/场景定义.json",
  "assets/script/sets.json",
  "资产/道具/道具定义.json",
  "assets/script/props.json",
];

// The storyboard step's lists of missing references the user dismissed; they
// count when the project has no ignored-assets document of its contract.
export const missingReferenceIgnoreLists = [
  "assets/script/storyboard_missing_reference_ignores.json",
  ".mirevak/runs/storyboard_missing_reference_ignores.json",
];

const fixedFiles = [
  ".mirevak/artifacts.json",
  "资产/已忽略资产.json",
  ...missingReferenceIgnoreLists,
  ".mirevak/uploads/index.json",
  "inputs/uploads/index.json",
  "资产/角色/音色/character_voice_mapping.json",
  "assets/script/character_voice_mapping.json",
  "assets/characters/voices/character_voice_mapping.json",
  "资产/旁白/音色/narrator_voice_mapping.json",
  "assets/narrator/voices/narrator_voice_mapping.json",
  ".mirevak/runs/video_index.json",
  ".mirevak/runs/video_failure_index.json",
  ".mirevak/runs/video_last_frame_index.json",
  "output/videos/reference_to_video_clip_index.json",
  "output/videos/reference_to_video_clip_failure_index.json",
  "output/videos/reference_to_video_clip_last_frame_index.json",
  "视频片段/分组方案/分组确认记录.json",
  "video-clips/grouping-plans/grouping-confirmation.json",
  "assets/script/video_group_confirmation.json",
  ".mirevak/runs/video_group_confirmation.json",
];

const definitionKeys = ["characterDefinitions", "sceneDefinitions", "propDefinitions", "ignoredAssets"];
const fixedContractKeys = ["characterVoiceMapping", "narratorVoiceMapping", "videoGroupConfirmation"];
const documentFolderKeys = [
  "storyboardParts",
  "sceneGroups",
  "videoGroupPrompts",
  "characters",
  "scenes",
  "props",
  "wardrobe",
];
const documentFolders = [
  "分镜",
  "assets/script",
  ".mirevak/runs",
  "视频片段/分组方案",
  "视频片段/视频提示词",
  "资产/角色",
  "资产/场景",
  "资产/道具",
  "资产/换装",
  "assets/wardrobe",
];

const episodeDocumentNames = [
  /^(?:storyboard[-_])?ep\d{1,3}(?:[_-].*)?\.json$/i,
  /^(?:voice_scenes_out_part|storyboard-part|storyboard_part|wardrobe_part|character_wardrobe_part|video_group_part|video_group_prompt_part)\d*\.json$/i,
  /^ep\d+ *(?:视频分组方案|视频提示词)\.json$/i,
  /^ep\d{1,3}-(?:wardrobe|video-grouping-plan|video-prompts)\.json$/i,
];

/** 0 definitions, 1 other fixed files, 2 episode documents, null not read. */
function ranker(contract: DramaPathContract): (lowerPath: string) => number | null {
  const contractFile = (keys: string[]) =>
    new Set(keys.map((k) => normalizeProjectPath(contract.paths[k] ?? "").toLowerCase()));
  const definitions = new Set([...contractFile(definitionKeys), ...olderDefinitionFiles, "资产/已忽略资产.json"]);
  const fixed = new Set([...contractFile(fixedContractKeys), ...fixedFiles]);
  const inPayloads = folderTest([".mirevak/runs/wardrobe_payloads"]);
  const inDocumentFolders = folderTest([...documentFolderKeys.map((k) => contract.paths[k]), ...documentFolders]);
  return (lower) => {
    if (definitions.has(lower)) return 0;
    if (fixed.has(lower)) return 1;
    if (!lower.endsWith(".json") || inPayloads(lower) || !inDocumentFolders(lower)) return null;
    const name = fileNameOf(lower);
    return episodeDocumentNames.some((re) => re.test(name)) ? 2 : null;
  };
}

export function dramaSemanticFilePaths(index: WorkspaceEntry[], contract: DramaPathContract): string[] {
  const rankOf = ranker(contract);
  const ranked = new Map<string, number>();
  for (const entry of index) {
    if (entry.isDir) continue;
    const path = normalizeProjectPath(entry.path);
    const rank = rankOf(path.toLowerCase());
    if (rank !== null && !ranked.has(path)) ranked.set(path, rank);
  }
  return [...ranked].sort(([a, ra], [b, rb]) => ra - rb || compareNatural(a, b)).map(([path]) => path);
}
