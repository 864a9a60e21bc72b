// Which files of a redraw project the canvases read for their models.
import type { WorkspaceEntry } from "../../../bridge/records";
import { compareNumeric, normalizePath } from "../../../canvas/names";
import {
  isGroupingPlanPath,
  isTargetStoryboardPath,
  isVideoPromptsPath,
  isWardrobePath,
} from "../../model/classifiers";
import type { RedrawPathContract } from "../../model/pathContract";
import { VOICE_PLAN_FILE } from "../../voicePlan";

const SOURCE_ASSET_NAMES = [
  "原片角色.json",
  "原片场景.json",
  "原片道具.json",
  "step1_out.json",
  "set.json",
  "prop.json",
];
const CONFIRMATION_FILES = [
  "video-analysis/results/source-assets/source-characters.json",
  "video-analysis/results/source-assets/source-scenes.json",
  "video-analysis/results/source-assets/source-props.json",
  ...["视频分析/分析结果/原片资产/", "分析结果/原片资产/"].flatMap((folder) =>
    SOURCE_ASSET_NAMES.map((n) => folder + n),
  ),
  "目标资产/角色/角色定义.json",
  "目标资产/角色/角色主图确认记录.json",
  "目标资产/场景/场景定义.json",
  "目标资产/道具/道具定义.json",
  "target-assets/characters/character-definitions.json",
  "target-assets/characters/character-main-image-confirmations.json",
  "target-assets/scenes/scene-definitions.json",
  "target-assets/props/prop-definitions.json",
  "转绘后内容/目标资产/资产/角色/角色定义.json",
  "转绘后内容/目标资产/资产/场景/场景定义.json",
  "转绘后内容/目标资产/资产/道具/道具定义.json",
  "转绘方案/全剧/asset_confirmation.json",
  "转绘方案/全剧/character_confirmation.json",
  "转绘方案/全剧/资产确认表.md",
  "转绘方案/全剧/角色确认表.md",
].map((path) => path.toLowerCase());
const PLAN_MENTIONS = /asset|character|confirmation|确认|角色/i;
const VOICE_FOLDERS = [
  "转绘方案/全剧/",
  "目标资产/角色/音色/",
  "target-assets/characters/voices/",
  "转绘后内容/目标资产/资产/角色/音色/",
  "结果/资产/角色/音色/",
  "资产/角色/音色/",
];

const pathsOf = (entries: readonly WorkspaceEntry[]) =>
  entries.filter((entry) => !entry.isDir).map((entry) => normalizePath(entry.path));

export function redrawAssetConfirmationFiles(
  entries: readonly WorkspaceEntry[],
  contract: RedrawPathContract,
): string[] {
  const found = pathsOf(entries).filter((path) => {
    const lower = path.toLowerCase();
    if (CONFIRMATION_FILES.includes(lower)) return true;
    if (isWardrobePath(path, contract)) return true;
    return lower.startsWith("转绘方案/全剧/") && /\.(json|md)$/.test(lower) && PLAN_MENTIONS.test(path);
  });
  return [...new Set(found)];
}

export function redrawVoicePlanFiles(entries: readonly WorkspaceEntry[]): string[] {
  return pathsOf(entries).filter((path) => {
    const lower = path.toLowerCase();
    if (lower === VOICE_PLAN_FILE) return true;
    return lower.endsWith("/character_voice_mapping.json") && VOICE_FOLDERS.some((folder) => lower.startsWith(folder));
  });
}

export function redrawWardrobeFiles(entries: readonly WorkspaceEntry[], contract: RedrawPathContract): string[] {
  return pathsOf(entries).filter((path) => isWardrobePath(path, contract));
}

export function redrawSegmentReferenceFiles(
  entries: readonly WorkspaceEntry[],
  contract: RedrawPathContract,
): string[] {
  return pathsOf(entries)
    .filter(
      (path) =>
        isTargetStoryboardPath(path, contract) ||
        isVideoPromptsPath(path, contract) ||
        isGroupingPlanPath(path, contract) ||
        /(prompt_drafts|generation_units)\.json$/i.test(path),
    )
    .filter((path) => /\.json$/i.test(path))
    .sort(compareNumeric);
}
