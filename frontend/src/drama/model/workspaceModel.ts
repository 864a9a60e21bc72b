// The drama workspace: the project index sorted into the workflow's stages by
// path rules, plus the lists the semantic documents give.
import type { WorkspaceEntry } from "../../bridge/records";
import { fileNameOf, folderTest, naturalPathOrder, normalizeProjectPath } from "../../shared/lib/projectPath";
import { episodeKey, episodeNumberOf } from "./episodeNumber";
import type { DramaPathContract } from "./pathContract";

/** A video group as the grouping documents describe it. */
export interface DramaVideoGroup {
  id: string;
  part: number | null;
  sceneIds: string[];
}

/** What the parsed semantic documents contribute; lists not yet read are empty. */
export interface DramaSemanticDocuments {
  videoGroups: DramaVideoGroup[];
  /** Video index: the clip made for a storyboard scene, with its group key. */
  videoIndex: { sceneId: string; groupKey: string; videoPath: string }[];
  /** Last-frame index: the latest clip of a group. */
  lastFrameIndex: { groupKey: string; videoPath: string }[];
  /** Storyboard scene durations (seconds) per storyboard path. */
  storyboardSceneDurations: Record<string, number[]>;
  assetDefinitions: unknown[];
  assetDesignFiles: unknown[];
  wardrobeSummaries: unknown[];
  wardrobeSuggestions: unknown[];
  ignoredNewAssets: unknown[];
  characterVoices: unknown[];
  narratorVoices: unknown[];
  storyboardSceneSummaries: unknown[];
  projectArtifacts: unknown[];
  projectArtifactRelationships: unknown[];
}

export interface StoryboardFileSummary {
  entry: WorkspaceEntry;
  displayName: string;
  totalDurationSeconds: number;
  sceneCount: number;
}

export interface VideoGroupSummary {
  group: DramaVideoGroup;
  outputPaths: string[];
}

export interface VideoClipSummary {
  part: number | null;
  episodeLabel: string;
  groupId: string | null;
  groupLabel: string;
  path: string;
  fileName: string;
}

export interface SupplementEpisode {
  key: string;
  label: string;
  number: number;
  supplements: WorkspaceEntry[];
}

export type DramaWorkspaceModel = Omit<
  DramaSemanticDocuments,
  "videoGroups" | "videoIndex" | "lastFrameIndex" | "storyboardSceneDurations"
> & {
  sourceScripts: WorkspaceEntry[];
  scriptParts: WorkspaceEntry[];
  storyboardParts: WorkspaceEntry[];
  storyboardFileSummaries: StoryboardFileSummary[];
  wardrobeParts: WorkspaceEntry[];
  sceneGroups: WorkspaceEntry[];
  videoGroups: WorkspaceEntry[];
  videoGroupSummaries: VideoGroupSummary[];
  videoClipSummaries: VideoClipSummary[];
  supplements: WorkspaceEntry[];
  supplementEpisodes: SupplementEpisode[];
  mergedVideos: WorkspaceEntry[];
  covers: WorkspaceEntry[];
};

const videoExtension = /\.(?:mp4|mov|webm|m4v)$/i;
const documentExtension = /\.(?:txt|md|doc|docx|rtf)$/i;
const partNames = [/^ep\d+\.txt$/i, /^ep\d+_part\d+\.txt$/i, /(?:^|[_\- ])part\d+\.(?:md|txt)$/i];
const isPartName = (name: string) => partNames.some((re) => re.test(name));
const storyboardNames = [
  /^ep\d{1,3}\.json$/i,
  /^voice_scenes_out_part\d+\.json$/i,
  /^storyboard_part\d+\.json$/i,
  /storyboard|分镜/i,
];
const sceneGroupTokens = [
  "video_group_part",
  "video_group_prompt",
  "视频分组方案",
  "视频提示词",
  "分组确认记录",
  "video_group_confirmation",
  "video_group",
  "scene_group",
  "scene-groups",
  "group_prompt",
];
const clipGroupPath = /(?:^|\/)ep0*(\d{1,3})\/group0*(\d{1,3})[_-]/i;
const supplementNames = /^(?:补镜头\d+|group\d+_补镜头\d+|group\d+-pickup-shot\d+)(?:\.[^/]*)?$/i;
const mergedScratchFolder = /\/(?:预览|preview|tmp|temp)\//;
const mergedScratchName = /(?:^|[_\-. ])(?:raw[_\- ]?concat|concat|intermediate|tmp|temp|preview)(?=$|[_\-. ])|预览/i;

const inFolderNamed = (path: string, name: string) =>
  `/${path.toLowerCase()}`.slice(0, -fileNameOf(path).length).includes(`/${name}/`);

type PathOrder = (a: string, b: string) => number;

function sortedUnique(entries: WorkspaceEntry[], order: PathOrder): WorkspaceEntry[] {
  const byPath = new Map<string, WorkspaceEntry>();
  for (const entry of entries) if (!byPath.has(entry.path)) byPath.set(entry.path, entry);
  return [...byPath.values()].sort((a, b) => order(a.path, b.path));
}

/** "EP01_G03" for any spelling of episode 1, group 3; null without both numbers. */
export function normalizeGroupKey(text: string): string | null {
  const episode = /ep\s*0*(\d{1,3})(?!\d)/i.exec(text);
  const group = /(?:group|_g|\/g|-g)\s*0*(\d{1,3})(?!\d)/i.exec(text);
  if (!episode || !group) return null;
  return `EP${episode[1].padStart(2, "0")}_G${group[1].padStart(2, "0")}`;
}

const clipKeyOf = (path: string): string | null => {
  const match = clipGroupPath.exec(path);
  return match ? `EP${match[1].padStart(2, "0")}_G${match[2].padStart(2, "0")}` : null;
};

function storyboardDisplayName(name: string): string {
  if (/^storyboard[-_]/i.test(name)) return name;
  const part = /^(?:voice_scenes_out_part|storyboard_part|storyboard-part)(\d+)\.json$/i.exec(name);
  if (part) return `storyboard-part${part[1].padStart(2, "0")}.json`;
  return `storyboard-${name}`;
}

/** The folder tests of one contract, built once per model. */
function folderTests(contract: DramaPathContract) {
  const p = contract.paths;
  return {
    sourceScripts: folderTest([p.sourceScripts]),
    scriptParts: folderTest([p.scriptParts]),
    sourceScriptsOld: folderTest(["assets/source_scripts"]),
    preClipped: folderTest(["assets/pre_clipped"]),
    partHomes: folderTest([p.scriptParts, "assets/pre_clipped"]),
    notPartHomes: folderTest([p.sourceScripts, "assets/source_scripts", ".mirevak"]),
    storyboards: folderTest([p.storyboardParts, "分镜", "assets/script"]),
    wardrobe: folderTest([p.wardrobe, "资产/换装", "assets/wardrobe"]),
    sceneGroups: folderTest([
      ".mirevak/runs/scene_groups",
      p.sceneGroups,
      p.videoGroupPrompts,
      "视频片段/分组方案",
      "视频片段/视频提示词",
      "output/scene_groups",
    ]),
    clips: folderTest([p.generatedVideos, "视频片段/视频", "视频片段", "output/videos"]),
    notClips: folderTest([
      p.videoLastFrames,
      "output/videos/last_frames",
      "补镜头",
      "output/videos/reference_video_clips",
    ]),
    supplementsOld: folderTest(["output/videos/reference_video_clips", "output/supplements"]),
    merged: folderTest([p.mergedVideos, "合成", "output/merged_videos"]),
    covers: folderTest([p.covers, "封面", "合成/封面", "output/images/cover_images"]),
    supplementRoots: [p.supplements, "补镜头", "pickup-shots"].map((f) => normalizeProjectPath(f ?? "").toLowerCase()),
  };
}

function classify(files: WorkspaceEntry[], contract: DramaPathContract, order: PathOrder) {
  const under = folderTests(contract);
  const lists = {
    sourceScripts: [] as WorkspaceEntry[],
    scriptParts: [] as WorkspaceEntry[],
    storyboardParts: [] as WorkspaceEntry[],
    wardrobeParts: [] as WorkspaceEntry[],
    sceneGroups: [] as WorkspaceEntry[],
    videoGroups: [] as WorkspaceEntry[],
    supplements: [] as WorkspaceEntry[],
    mergedVideos: [] as WorkspaceEntry[],
    covers: [] as WorkspaceEntry[],
  };
  for (const entry of files) {
    const path = normalizeProjectPath(entry.path);
    const lower = path.toLowerCase();
    const name = fileNameOf(path);
    const isVideo = videoExtension.test(name);
    const partName = isPartName(name);

    if (
      under.sourceScripts(lower) ||
      (under.scriptParts(lower) && documentExtension.test(name) && !partName) ||
      under.sourceScriptsOld(lower) ||
      (under.preClipped(lower) && /(?:^|[_-])origin\.(?:md|txt)$/i.test(name))
    )
      lists.sourceScripts.push(entry);
    if (partName && (under.partHomes(lower) || !under.notPartHomes(lower))) lists.scriptParts.push(entry);
    if (under.storyboards(lower) && storyboardNames.some((re) => re.test(name))) lists.storyboardParts.push(entry);
    if (
      (under.wardrobe(lower) || /^(?:character_)?wardrobe_part\d+\.json$/i.test(name)) &&
      !inFolderNamed(path, "history")
    )
      lists.wardrobeParts.push(entry);
    if (under.sceneGroups(lower) || sceneGroupTokens.some((token) => lower.includes(token)))
      lists.sceneGroups.push(entry);
    if (isVideo) {
      if (
        under.clips(lower) &&
        !under.notClips(lower) &&
        !inFolderNamed(path, "history") &&
        !inFolderNamed(path, "thumbnails") &&
        clipGroupPath.test(path)
      )
        lists.videoGroups.push(entry);
      const segments = lower.split("/");
      const shaped =
        segments.length >= 3 &&
        under.supplementRoots.includes(segments.slice(0, -2).join("/")) &&
        /^ep\d+$/.test(segments[segments.length - 2]) &&
        supplementNames.test(name);
      if (shaped || under.supplementsOld(lower)) lists.supplements.push(entry);
      if (
        (under.merged(lower) || lower.startsWith("output/videos_merged/")) &&
        !mergedScratchFolder.test(`/${lower}`) &&
        !mergedScratchName.test(name)
      )
        lists.mergedVideos.push(entry);
    }
    if (under.covers(lower)) lists.covers.push(entry);
  }
  return Object.fromEntries(Object.entries(lists).map(([k, v]) => [k, sortedUnique(v, order)])) as typeof lists;
}

function groupSummaries(
  clips: WorkspaceEntry[],
  semantic: DramaSemanticDocuments,
  order: PathOrder,
): VideoGroupSummary[] {
  const clipsByKey = new Map<string, string[]>();
  for (const clip of clips) {
    const key = clipKeyOf(clip.path);
    if (key) clipsByKey.set(key, [...(clipsByKey.get(key) ?? []), clip.path]);
  }
  return semantic.videoGroups.map((group) => {
    const key = normalizeGroupKey(group.id);
    const outputs = new Map<string, string | null>();
    for (const path of (key && clipsByKey.get(key)) || []) outputs.set(path, key);
    const hasKey = (k: string | null) => k !== null && [...outputs.values()].includes(k);
    for (const sceneId of group.sceneIds) {
      for (const video of semantic.videoIndex) {
        if (video.sceneId !== sceneId) continue;
        const videoKey = normalizeGroupKey(video.groupKey);
        if (!hasKey(videoKey) && !outputs.has(video.videoPath)) outputs.set(video.videoPath, videoKey);
      }
    }
    const last = semantic.lastFrameIndex.find((item) => key && normalizeGroupKey(item.groupKey) === key);
    if (last && !hasKey(key)) outputs.set(last.videoPath, key);
    return { group, outputPaths: [...outputs.keys()].sort(order) };
  });
}

const groupNumberIn = (text: string): number | null => {
  const match = /(?:group|_g|\/g)0*(\d{1,3})/i.exec(text);
  return match ? Number(match[1]) : null;
};

function clipSummary(path: string, groupPart: number | null, groupId: string): VideoClipSummary {
  const fileName = fileNameOf(path);
  const part = groupPart ?? episodeNumberOf(path);
  const groupNumber = groupNumberIn(path) ?? groupNumberIn(groupId);
  const pad = (n: number) => String(n).padStart(2, "0");
  return {
    part,
    episodeLabel: part !== null ? episodeKey(part) : fileName,
    groupId: groupNumber !== null && part !== null ? `EP${pad(part)}:GROUP${pad(groupNumber)}` : null,
    groupLabel: groupNumber !== null ? `GROUP${pad(groupNumber)}` : fileName,
    path,
    fileName,
  };
}

function clipSummaries(groups: VideoGroupSummary[], clips: WorkspaceEntry[], order: PathOrder): VideoClipSummary[] {
  const byPath = new Map<string, VideoClipSummary>();
  for (const { group, outputPaths } of groups)
    for (const path of outputPaths) if (!byPath.has(path)) byPath.set(path, clipSummary(path, group.part, group.id));
  for (const clip of clips) if (!byPath.has(clip.path)) byPath.set(clip.path, clipSummary(clip.path, null, ""));
  return [...byPath.values()].sort((a, b) => (a.part ?? Infinity) - (b.part ?? Infinity) || order(a.path, b.path));
}

function supplementEpisodes(supplements: WorkspaceEntry[], clips: VideoClipSummary[]): SupplementEpisode[] {
  const byEpisode = new Map<number, WorkspaceEntry[]>();
  const add = (n: number | null) => n !== null && !byEpisode.has(n) && byEpisode.set(n, []);
  for (const s of supplements) {
    const n = episodeNumberOf(s.path);
    add(n);
    if (n !== null) byEpisode.get(n)!.push(s);
  }
  for (const c of clips) add(c.part ?? episodeNumberOf(c.path));
  return [...byEpisode]
    .sort(([a], [b]) => a - b)
    .map(([number, list]) => ({ key: episodeKey(number), label: episodeKey(number), number, supplements: list }));
}

export function buildDramaWorkspaceModel(
  index: WorkspaceEntry[],
  semantic: DramaSemanticDocuments,
  contract: DramaPathContract,
): DramaWorkspaceModel {
  const files = index.filter((entry) => !entry.isDir);
  const order = naturalPathOrder([...files.map((e) => e.path), ...semantic.videoIndex.map((v) => v.videoPath)]);
  const lists = classify(files, contract, order);
  const videoGroupSummaries = groupSummaries(lists.videoGroups, semantic, order);
  const videoClipSummaries = clipSummaries(videoGroupSummaries, lists.videoGroups, order);
  const {
    videoGroups: _groups,
    videoIndex: _index,
    lastFrameIndex: _frames,
    storyboardSceneDurations,
    ...passThrough
  } = semantic;
  return {
    ...passThrough,
    ...lists,
    storyboardFileSummaries: lists.storyboardParts.map((entry) => {
      const durations = storyboardSceneDurations[normalizeProjectPath(entry.path)] ?? [];
      return {
        entry,
        displayName: storyboardDisplayName(fileNameOf(entry.path)),
        totalDurationSeconds: durations.filter((d) => d >= 0).reduce((sum, d) => sum + d, 0),
        sceneCount: durations.length,
      };
    }),
    videoGroupSummaries,
    videoClipSummaries,
    supplementEpisodes: supplementEpisodes(lists.supplements, videoClipSummaries),
  };
}
