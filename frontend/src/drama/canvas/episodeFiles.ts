// Which project files make up one episode of the episode canvas: its
// video-prompt file, grouping plan and group videos. The workflow skills have
// used several names for each, so candidates are scored and the best kept.
import { isVideoPath, type WorkspaceEntry } from "../../canvas/media";
import { compareNumeric, fileNameOf, normalizePath } from "../../canvas/names";
import type { DramaPathContract } from "../model/pathContract";

export const episodeCodeOf = (n: number) => `EP${String(n).padStart(2, "0")}`;

const lower = (path: string) => normalizePath(path).toLowerCase();
const under = (path: string, folder: string | undefined) => {
  const root = lower(folder ?? "").replace(/\/+$/, "");
  return root !== "" && lower(path).startsWith(`${root}/`);
};
const numberIn = (match: RegExpExecArray | null) => (match ? Number(match[1]) : 0);

interface Rule {
  names: RegExp[];
  exact: string[];
  /** Paths next in rank after the exact ones. */
  near?: string[];
  folders: string[];
  partName: RegExp;
}

function bestFile(entries: readonly WorkspaceEntry[], n: number, rule: Rule): WorkspaceEntry | null {
  const scored = entries.flatMap((entry) => {
    if (entry.isDir || lower(entry.path).startsWith(".mirevak/artifact-history/")) return [];
    const name = fileNameOf(entry.path);
    const found = rule.names.map((pattern) => numberIn(pattern.exec(name))).find((value) => value > 0);
    if (found !== n) return [];
    const path = lower(entry.path);
    const score = rule.exact.some((exact) => lower(exact) === path)
      ? 80
      : (rule.near ?? []).some((near) => lower(near) === path)
        ? 70
        : rule.folders.some((folder) => under(path, folder))
          ? 60
          : rule.partName.test(name)
            ? 30
            : 10;
    return [{ entry, score }];
  });
  scored.sort((a, b) => b.score - a.score || compareNumeric(a.entry.path, b.entry.path));
  return scored[0]?.entry ?? null;
}

const withCode = (template: string | undefined, code: string) => (template ?? "").replace(/EPXX/g, code);

export function videoPromptFileOf(entries: readonly WorkspaceEntry[], n: number, contract: DramaPathContract) {
  const code = episodeCodeOf(n);
  return bestFile(entries, n, {
    names: [
      /^EP0*(\d{1,3})-video-prompts\.json$/i,
      /^EP\s*0*(\d{1,3})(?:\D[^/]*)? ?视频提示词\.json$/i,
      /^video_group_prompt_part0*(\d{1,3})\.json$/i,
    ],
    exact: [withCode(contract.pathRules.videoGroupPromptPattern, code), `视频片段/视频提示词/${code} 视频提示词.json`],
    folders: [contract.paths.videoGroupPrompts, "video-clips/video-prompts", "视频片段/视频提示词"],
    partName: /^video_group_prompt_part\d+\.json$/i,
  });
}

export function groupPlanFileOf(entries: readonly WorkspaceEntry[], n: number, contract: DramaPathContract) {
  const code = episodeCodeOf(n);
  return bestFile(entries, n, {
    names: [
      /^EP0*(\d{1,3})-video-grouping-plan\.json$/i,
      /^EP\s*0*(\d{1,3})(?:\D[^/]*)? ?视频分组方案\.json$/i,
      /^video_group_part0*(\d{1,3})\.json$/i,
    ],
    exact: [withCode(contract.pathRules.sceneGroupPattern, code), `视频片段/分组方案/${code} 视频分组方案.json`],
    folders: [contract.paths.sceneGroups, "video-clips/grouping-plans", "视频片段/分组方案"],
    partName: /^video_group_part\d+\.json$/i,
  });
}

/** The episode's storyboard: the contract's storyboard-EPnn.json first, then EPnn.json there, then its folders. */
export function storyboardFileOf(entries: readonly WorkspaceEntry[], n: number, contract: DramaPathContract) {
  const code = episodeCodeOf(n);
  const folder = (contract.paths.storyboardParts ?? "").replace(/\/+$/, "");
  return bestFile(entries, n, {
    names: [/^(?:storyboard-)?EP\s*0*(\d{1,3})\.json$/i, /^(?:voice_scenes_out|storyboard)_part0*(\d{1,3})\.json$/i],
    exact: folder ? [`${folder}/storyboard-${code}.json`] : [],
    near: folder ? [`${folder}/${code}.json`] : [],
    folders: [contract.paths.storyboardParts, "storyboards", "分镜"],
    partName: /^(?:voice_scenes_out|storyboard)_part\d+\.json$/i,
  });
}

/** The episode's group videos, without pickup shots, merged episodes and history, sorted by path. */
export function groupVideosOf(entries: readonly WorkspaceEntry[], n: number, contract: DramaPathContract) {
  // A merged episode (合成/EP01/EP01.mp4) and its preview name the episode too, but are no group.
  const excluded = [
    contract.paths.supplements,
    "补镜头",
    "pickup-shots",
    contract.paths.mergedVideos,
    "合成",
    "final",
    contract.paths.videoHistory,
    "视频片段/视频/history",
  ];
  const folder = new RegExp(`(^|/)视频片段/视频/EP0*${n}(/|$)`, "i");
  const anywhere = new RegExp(`EP0*${n}[/_-]`, "i");
  return entries
    .filter((entry) => !entry.isDir && isVideoPath(entry.path))
    .filter((entry) => !excluded.some((root) => under(entry.path, root)))
    .filter((entry) => {
      const path = normalizePath(entry.path);
      if (folder.test(path)) return true;
      const match = /EP0*(\d+)[/_-]/i.exec(path);
      return match !== null && Number(match[1]) === n && anywhere.test(path);
    })
    .sort((a, b) => compareNumeric(a.path, b.path));
}

/** The episode's pickup-shot videos: video files under the pickup folders, then the episode's own folder. */
export function supplementVideosOf(entries: readonly WorkspaceEntry[], n: number, contract: DramaPathContract) {
  const roots = [contract.paths.supplements, "补镜头", "pickup-shots"];
  const episode = new RegExp(`/EP0*${n}/`, "i");
  return entries.filter((entry) => {
    if (entry.isDir || !isVideoPath(entry.path)) return false;
    const path = normalizePath(entry.path);
    return roots.some((root) => {
      if (!under(path, root)) return false;
      const rest = path.slice(normalizePath(root ?? "").replace(/\/+$/, "").length);
      return episode.test(rest);
    });
  });
}
