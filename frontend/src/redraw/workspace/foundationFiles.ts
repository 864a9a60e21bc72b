// The production's foundation documents, grouped as the board lists them:
// what the analysis of the source found, and the target assets and
// storyboards the redraw works from.
import type { WorkspaceEntry } from "../../bridge/records";
import { compareNatural, folderTest, normalizeProjectPath } from "../../shared/lib/projectPath";
import { isSourceCheckedStoryboardPath, isTargetStoryboardPath } from "../model/classifiers";
import type { RedrawPathContract } from "../model/pathContract";

export interface RedrawFoundationGroups {
  sourceStoryboards: WorkspaceEntry[];
  sourceAssets: WorkspaceEntry[];
  targetAssets: WorkspaceEntry[];
  targetStoryboards: WorkspaceEntry[];
}

const rankEndings: Array<[number, string[]]> = [
  [
    0,
    ["/原片角色.json", "/source-characters.json", "/step1_out.json", "/角色定义.json", "/character-definitions.json"],
  ],
  [1, ["/角色音色方案.md", "/character-voice-plan.md"]],
  [2, ["/原片场景.json", "/source-scenes.json", "/set.json", "/场景定义.json", "/scene-definitions.json"]],
  [3, ["/原片道具.json", "/source-props.json", "/prop.json", "/道具定义.json", "/prop-definitions.json"]],
  [4, ["/已忽略资产.json", "/ignored-assets.json"]],
];

/** Lower is listed first: definitions, then voice plans, scenes, props, ignored, wardrobe, voices. */
export function foundationRank(lowerPath: string): number {
  const path = `/${lowerPath}`;
  for (const [rank, endings] of rankEndings) if (endings.some((ending) => path.endsWith(ending))) return rank;
  if (path.includes("/换装/") || path.includes("/wardrobe/")) return 5;
  if (path.includes("/音色/") || path.includes("/voices/")) return 6;
  return 10;
}

function ordered(files: WorkspaceEntry[]): WorkspaceEntry[] {
  const unique = new Map<string, WorkspaceEntry>();
  for (const file of files) {
    const key = normalizeProjectPath(file.path).toLowerCase();
    if (!unique.has(key)) unique.set(key, file);
  }
  return [...unique.entries()]
    .sort(([a, fa], [b, fb]) => foundationRank(a) - foundationRank(b) || compareNatural(fa.path, fb.path))
    .map(([, file]) => file);
}

const analysisFolder = (name: string) => new RegExp(`^(?:视频分析/)?分析结果/${name}/.*\\.json$`);
const targetAssetFolder = /^(?:转绘后内容\/)?目标资产\//;

export function redrawFoundationGroups(
  entries: WorkspaceEntry[],
  contract: RedrawPathContract,
): RedrawFoundationGroups {
  const files = entries
    .filter((entry) => !entry.isDir)
    .map((entry) => ({ entry, lower: normalizeProjectPath(entry.path).toLowerCase() }));
  const inSourceStoryboards = folderTest([contract.paths.sourceStoryboards]);
  const inSourceAssets = folderTest([contract.paths.sourceAssets]);
  const inTargetAssets = folderTest([contract.paths.targetAssets]);
  const voicePlan = normalizeProjectPath(contract.pathRules.characterVoicePlanPath ?? "").toLowerCase();
  const pick = (test: (lower: string, entry: WorkspaceEntry) => boolean) =>
    ordered(files.filter(({ lower, entry }) => test(lower, entry)).map(({ entry }) => entry));
  return {
    sourceStoryboards: pick((lower) => inSourceStoryboards(lower) || analysisFolder("原片分镜").test(lower)),
    sourceAssets: pick((lower) => inSourceAssets(lower) || analysisFolder("原片资产").test(lower)),
    targetAssets: pick(
      (lower) =>
        (inTargetAssets(lower) && /\.(?:json|md)$/.test(lower)) ||
        (voicePlan !== "" && lower === voicePlan) ||
        (targetAssetFolder.test(lower) && (lower.endsWith(".json") || lower.endsWith("/角色/角色音色方案.md"))),
    ),
    targetStoryboards: pick(
      (_lower, entry) =>
        isTargetStoryboardPath(entry.path, contract) || isSourceCheckedStoryboardPath(entry.path, contract),
    ),
  };
}
