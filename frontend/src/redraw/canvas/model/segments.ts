// Episodes and segments of a redraw project as the canvases list them: which
// episodes exist, which redrawn segment clips each has, the source clip a
// segment came from and the assets it references.
import type { WorkspaceEntry } from "../../../bridge/records";
import { episodeCodeOf, fileNameOf, normalizePath, stripExtension, compareNumeric } from "../../../canvas/names";
import { isVideoPath, mediaRefOf, type CanvasMediaRef, type EpisodeAsset } from "../../../canvas/media";
import { normalizeAssetName } from "../../model/assetRecords";
import {
  isEpisodeGroupVideoPath,
  isFinalVideoPath,
  isGroupVideoHistoryPath,
  isSourceVideoPath,
  redrawEpisodeOfPath,
  episodeNumberOfPath,
} from "../../model/classifiers";
import { episodeCode, finalVideoPath, type RedrawPathContract } from "../../model/pathContract";
import { redrawSegmentKeyOf, redrawSegmentLabel } from "../../segmentKeys";
import { redrawAssetSections, type RedrawAsset, type RedrawAssetModel } from "./assetModel";
import type { RedrawReferenceIndex } from "./referenceIndex";

export interface RedrawEpisodeItem {
  code: string;
  number: number;
}

export interface RedrawSegmentItem {
  key: string;
  label: string;
  episodeIndex: number;
  index: number;
  episodeCode: string;
  episodeNumber: number | null;
}

const files = (entries: readonly WorkspaceEntry[]) => entries.filter((entry) => !entry.isDir);
const legacyEpisode = /^(?:转绘方案|结果\/视频片段)\/ep\s*0*(\d{1,3})(?:\/|$)/i;

export function redrawEpisodeList(
  entries: readonly WorkspaceEntry[],
  contract: RedrawPathContract,
): RedrawEpisodeItem[] {
  const numbers = new Set<number>();
  for (const entry of files(entries)) {
    const path = normalizePath(entry.path);
    const number = redrawEpisodeOfPath(path, contract) ?? Number(legacyEpisode.exec(path)?.[1] ?? 0);
    if (number > 0) numbers.add(number);
  }
  return [...numbers].sort((a, b) => a - b).map((number) => ({ code: episodeCode(number), number }));
}

const EXTRA_SEGMENT_FOLDERS =
  /\/视频片段\/|(^|\/)generated-video\/|(^|\/)videos\/segments\/|(^|\/)outputs\/segments\//i;
const NAMED_UNIT = /(^|[^a-z])(gu|unit|u)[-_ ]?\d{1,3}(?!\d)/i;
const SOURCE_CLIP = /(^|\/)(原视频|source-videos|原片)\/|\.mirevak\/(uploads|source_proxy)\//i;

/** A redrawn segment clip: a group video of an episode, not a final, history or source clip. */
export function isRedrawResultVideo(path: string, contract: RedrawPathContract): boolean {
  if (!isVideoPath(path)) return false;
  if (isFinalVideoPath(path, contract) || isGroupVideoHistoryPath(path, contract)) return false;
  if (isSourceVideoPath(path, contract) || SOURCE_CLIP.test(path)) return false;
  return (
    isEpisodeGroupVideoPath(path, contract) ||
    path.startsWith("结果/视频片段/") ||
    EXTRA_SEGMENT_FOLDERS.test(`/${path}`) ||
    NAMED_UNIT.test(stripExtension(fileNameOf(path)))
  );
}

const keyOfPath = (path: string) => redrawSegmentKeyOf(stripExtension(fileNameOf(path)), path);
const lastNumber = (key: string) => Number(/(\d{1,3})(?!.*\d)/.exec(key)?.[1] ?? 0);

export function redrawSegmentList(
  entries: readonly WorkspaceEntry[],
  contract: RedrawPathContract,
): RedrawSegmentItem[] {
  const seen = new Map<string, RedrawSegmentItem>();
  for (const entry of files(entries)) {
    const path = normalizePath(entry.path);
    if (!isRedrawResultVideo(path, contract)) continue;
    const key = keyOfPath(path);
    if (!key) continue;
    const episode = episodeCodeOf(key) || episodeCodeOf(path);
    const id = `${episode || "global"}|${key}`;
    if (seen.has(id)) continue;
    const number = episode ? Number(episode.slice(2)) : null;
    seen.set(id, {
      key,
      label: redrawSegmentLabel(key, false),
      episodeIndex: number ?? 0,
      index: lastNumber(key),
      episodeCode: episode,
      episodeNumber: number,
    });
  }
  return [...seen.values()].sort(compareSegments);
}

const compareSegments = (a: RedrawSegmentItem, b: RedrawSegmentItem) =>
  a.episodeIndex - b.episodeIndex || a.index - b.index || compareNumeric(a.label, b.label);

const byNewest = (a: WorkspaceEntry, b: WorkspaceEntry) =>
  (b.modifiedAt ?? "").localeCompare(a.modifiedAt ?? "") || normalizePath(b.path).localeCompare(normalizePath(a.path));

/** The newest result clip of the segment; history clips only when asked, and only after the others. */
export function resultClipOf(
  entries: readonly WorkspaceEntry[],
  key: string,
  episodeNumber: number | null,
  contract: RedrawPathContract,
  includeHistory = false,
): WorkspaceEntry | null {
  const matches = (entry: WorkspaceEntry) => {
    const path = normalizePath(entry.path);
    if (keyOfPath(path) !== key && keyOfPath(path).replace(/^EP\d+-/, "") !== key.replace(/^EP\d+-/, "")) return false;
    return episodeNumber === null || episodeNumberOfPath(path) === episodeNumber;
  };
  const all = files(entries).filter(matches);
  const current = all.filter((entry) => isRedrawResultVideo(normalizePath(entry.path), contract)).sort(byNewest);
  const history = includeHistory
    ? all.filter((entry) => isGroupVideoHistoryPath(normalizePath(entry.path), contract)).sort(byNewest)
    : [];
  return current[0] ?? history[0] ?? null;
}

const SOURCE_PRIORITY = [/^\.mirevak\/uploads\/redraw-source\//i, /^\.mirevak\/source_proxy\//i, /^原片\//];
const NOT_SOURCE_FOLDER =
  /(^|\/)(\.mirevak\/runs|history|\.mirevak\/artifact-history|subtitle|字幕|目标资产|target-assets|视频参考|reference-videos)(\/|$)/i;

function sourceScore(path: string, key: string, number: number): number {
  const two = String(number).padStart(2, "0");
  const pathKey = keyOfPath(path);
  if (pathKey && pathKey === key) return 0;
  if (number > 0 && lastNumber(pathKey) === number && episodeCodeOf(path)) return 5;
  if (number > 0 && new RegExp(`(clip|segment|source|src|video|片段)[-_ ]?0*${number}(?!\\d)`, "i").test(path))
    return 10;
  if (number > 0 && fileNameOf(path).includes(two)) return 20;
  if (/^(原视频|\.mirevak\/uploads)\//.test(path)) return 30;
  if (/source|original|原片|中文/i.test(path)) return 40;
  if (/^\.mirevak\/source_proxy\//.test(path)) return 80;
  return path.includes("/") ? 90 : 60;
}

/** The source clip a segment was redrawn from, by source priority, then score, then the shorter path. */
export function sourceClipOf(
  entries: readonly WorkspaceEntry[],
  key: string,
  episodeNumber: number | null,
  contract: RedrawPathContract,
): WorkspaceEntry | null {
  const videos = files(entries).filter((entry) => {
    const path = normalizePath(entry.path);
    if (!isVideoPath(path) || isRedrawResultVideo(path, contract) || isFinalVideoPath(path, contract)) return false;
    if (isGroupVideoHistoryPath(path, contract)) return false;
    const episode = episodeNumberOfPath(path);
    return episodeNumber === null || episode === null || episode === episodeNumber;
  });
  const preferred = videos.filter((entry) => {
    const path = normalizePath(entry.path);
    return isSourceVideoPath(path, contract) || SOURCE_PRIORITY.some((re) => re.test(path));
  });
  const pool = preferred.length
    ? preferred
    : videos.filter((entry) => !NOT_SOURCE_FOLDER.test(normalizePath(entry.path)));
  const priority = (path: string) => {
    if (isSourceVideoPath(path, contract)) return 0;
    const at = SOURCE_PRIORITY.findIndex((re) => re.test(path));
    return at >= 0 ? at + 1 : SOURCE_PRIORITY.length + 1;
  };
  const number = lastNumber(key);
  const ranked = pool
    .map((entry) => ({ entry, path: normalizePath(entry.path) }))
    .sort(
      (a, b) =>
        priority(a.path) - priority(b.path) ||
        sourceScore(a.path, key, number) - sourceScore(b.path, key, number) ||
        a.path.length - b.path.length,
    );
  return ranked[0]?.entry ?? null;
}

const mediaOf = (asset: RedrawAsset): CanvasMediaRef[] => {
  const list = [
    asset.targetMain,
    asset.targetTurnaround,
    asset.targetVideo,
    asset.targetVoice,
    asset.target ?? asset.source,
  ];
  const seen = new Set<string>();
  return list.filter((media): media is CanvasMediaRef => {
    if (!media || seen.has(media.path)) return false;
    seen.add(media.path);
    return true;
  });
};

const EPISODE_KIND = { characters: "character", scenes: "scene", props: "prop", wardrobes: "wardrobe" } as const;

/** One reference per distinct media of the asset; voices are audio references. */
export function episodeAssetsOf(asset: RedrawAsset): EpisodeAsset[] {
  return mediaOf(asset).map((media) => ({
    id: `${asset.id}:${media.role}:${media.path}`,
    kind: media.role === "voice" ? "audio" : EPISODE_KIND[asset.kind],
    name: asset.name,
    detail: asset.targetDetail || asset.sourceDetail,
    path: media.path,
    media,
  }));
}

const allAssets = (model: RedrawAssetModel) =>
  (["characters", "wardrobes", "scenes", "props"] as const).flatMap((section) => model[section]);

export interface RedrawSegmentModel {
  key: string;
  label: string;
  shotIds: string[];
  durationSeconds: number | null;
  source: CanvasMediaRef | null;
  result: CanvasMediaRef | null;
  references: EpisodeAsset[];
}

export interface SegmentModelInput {
  assetModel: RedrawAssetModel;
  entries: readonly WorkspaceEntry[];
  episodeNumber: number | null;
  referenceIndex: RedrawReferenceIndex;
  segmentKey: string;
  contract: RedrawPathContract;
  inEpisodeView?: boolean;
}

export function buildRedrawSegmentModel(input: SegmentModelInput): RedrawSegmentModel {
  const { assetModel, entries, episodeNumber, referenceIndex, segmentKey, contract } = input;
  const result = resultClipOf(entries, segmentKey, episodeNumber, contract);
  const source = sourceClipOf(entries, segmentKey, episodeNumber, contract);
  const entry = referenceIndex.bySegmentKey.get(segmentKey);
  const assets = allAssets(assetModel);
  const referenced = assets.filter((asset) => {
    const names = [asset.name, asset.targetName, asset.sourceName].map(normalizeAssetName).filter((n) => n.length >= 2);
    if (entry) {
      const paths = mediaOf(asset).map((media) => media.path.toLowerCase());
      return (
        paths.some((path) => entry.paths.has(path)) || names.some((n) => entry.names.has(n) || entry.tokens.has(n))
      );
    }
    const clip = result ? normalizeAssetName(result.path) : "";
    return clip !== "" && names.some((n) => clip.includes(n));
  });
  return {
    key: segmentKey,
    label: redrawSegmentLabel(segmentKey, input.inEpisodeView ?? false),
    shotIds: [],
    durationSeconds: entry?.durationSeconds ?? null,
    source: source ? mediaRefOf(source, "video", "原片片段") : null,
    result: result ? mediaRefOf(result, "video", "转绘片段") : null,
    references: (referenced.length ? referenced : assets).flatMap(episodeAssetsOf),
  };
}

export interface RedrawEpisodeModel {
  availableReferences: EpisodeAsset[];
  code: string;
  number: number;
  finalVideo: CanvasMediaRef | null;
  segments: RedrawSegmentModel[];
}

export interface EpisodeModelInput {
  assetModel: RedrawAssetModel;
  entries: readonly WorkspaceEntry[];
  episodeCode: string;
  episodeNumber: number;
  pathContract: RedrawPathContract;
  referenceIndex: RedrawReferenceIndex;
}

export function redrawFinalVideoOf(
  entries: readonly WorkspaceEntry[],
  episodeNumber: number,
  contract: RedrawPathContract,
): WorkspaceEntry | null {
  const exact = finalVideoPath(contract, episodeNumber).toLowerCase();
  const finals = files(entries)
    .map((entry) => ({ entry, path: normalizePath(entry.path) }))
    .filter(({ path }) => isFinalVideoPath(path, contract) && episodeNumberOfPath(path) === episodeNumber)
    .sort(
      (a, b) =>
        Number(b.path.toLowerCase() === exact) - Number(a.path.toLowerCase() === exact) || a.path.localeCompare(b.path),
    );
  return finals[0]?.entry ?? null;
}

export function buildRedrawEpisodeModel(input: EpisodeModelInput): RedrawEpisodeModel {
  const { entries, episodeNumber, pathContract: contract, referenceIndex } = input;
  const code = input.episodeCode || episodeCode(episodeNumber);
  const keys = new Set(
    redrawSegmentList(entries, contract)
      .filter((segment) => segment.episodeNumber === episodeNumber)
      .map((segment) => segment.key),
  );
  for (const key of referenceIndex.bySegmentKey.keys()) if (episodeCodeOf(key) === code) keys.add(key);
  const segments = [...keys]
    .map((key) => ({ key, index: lastNumber(key) }))
    .sort((a, b) => a.index - b.index || compareNumeric(a.key, b.key))
    .map(({ key }) =>
      buildRedrawSegmentModel({ ...input, episodeNumber, segmentKey: key, contract, inEpisodeView: true }),
    );
  const final = redrawFinalVideoOf(entries, episodeNumber, contract);
  return {
    availableReferences: redrawAssetSections.flatMap((section) => input.assetModel[section]).flatMap(episodeAssetsOf),
    code,
    number: episodeNumber,
    finalVideo: final ? mediaRefOf(final, "video", "成片") : null,
    segments,
  };
}
