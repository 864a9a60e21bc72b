// Episodes of a project in the older localization layout, where the stage
// files live in per-episode folders of 原片分析/, 转绘方案/ and 结果/.
import type { WorkspaceEntry } from "../../bridge/records";
import { compareNatural, normalizeProjectPath } from "../../shared/lib/projectPath";
import { redrawEpisodeOfPath, redrawStageOfPath, type RedrawStage } from "../model/classifiers";
import { episodeCode } from "../model/pathContract";
import { redrawStages } from "./episodes";

export interface LegacyEpisode {
  code: string;
  number: number;
  stages: Record<RedrawStage, WorkspaceEntry[]>;
}

const episodeFolder = /^(?:原片分析|转绘方案|结果)\/ep\s*0*(\d{1,3})(?:\/|$)/i;

function episodeOf(path: string): number | null {
  const byStage = redrawEpisodeOfPath(path);
  if (byStage !== null) return byStage;
  const match = episodeFolder.exec(normalizeProjectPath(path));
  return match && Number(match[1]) > 0 ? Number(match[1]) : null;
}

export function buildLegacyEpisodes(entries: WorkspaceEntry[]): LegacyEpisode[] {
  const byNumber = new Map<number, LegacyEpisode>();
  for (const file of entries) {
    if (file.isDir) continue;
    const n = episodeOf(file.path);
    if (n === null) continue;
    let episode = byNumber.get(n);
    if (!episode) {
      episode = {
        code: episodeCode(n),
        number: n,
        stages: { storyboard: [], groups: [], prompts: [], videos: [], merge: [] },
      };
      byNumber.set(n, episode);
    }
    const stage = redrawStageOfPath(file.path);
    if (stage) episode.stages[stage].push(file);
  }
  const episodes = [...byNumber.values()].sort((a, b) => a.number - b.number);
  for (const episode of episodes)
    for (const stage of redrawStages) episode.stages[stage].sort((a, b) => compareNatural(a.path, b.path));
  return episodes;
}

const assetFolders = { character: "结果/资产/角色/", scene: "结果/资产/场景/", prop: "结果/资产/道具/" } as const;
export type LegacyAssetKind = keyof typeof assetFolders;

/** How many files each kind of asset has under 结果/资产/. */
export function legacyAssetCounts(entries: WorkspaceEntry[]): Record<LegacyAssetKind, number> {
  const count = (folder: string) =>
    entries.filter((e) => !e.isDir && normalizeProjectPath(e.path).toLowerCase().startsWith(folder)).length;
  return {
    character: count(assetFolders.character),
    scene: count(assetFolders.scene),
    prop: count(assetFolders.prop),
  };
}
