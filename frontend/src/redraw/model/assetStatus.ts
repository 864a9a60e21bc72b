// Target-asset progress and the storyboard attention list of a redraw
// project, computed from its listing and the status files it has read.
import type { WorkspaceEntry } from "../../bridge/records";
import { IMAGE_PATH_KEYS } from "../../canvas/documentKeys";
import { compareNatural, isPlainObject, normalizeProjectPath } from "../../shared/lib/projectPath";
import {
  assetKinds,
  definitionCandidates,
  definitionFileOf,
  definitionRecords,
  entryPaths,
  ignoredFallbacks,
  ignoredNames,
  ignoredPreferred,
  isIgnoredRecord,
  lookupKey,
  normalizeAssetName,
  parseJson,
  presentPaths,
  recordNames,
  type AssetKind,
  type LoadedFiles,
} from "./assetRecords";
import { episodeNumberOfPath, isTargetStoryboardPath, isWardrobePath } from "./classifiers";
import { episodeCode, readRedrawPathContract, type RedrawPathContract } from "./pathContract";

const defaultContract = readRedrawPathContract(null);

export function redrawAssetStatusFilePaths(
  entries: WorkspaceEntry[],
  contract: RedrawPathContract = defaultContract,
): string[] {
  const paths = entryPaths(entries);
  const present = presentPaths(paths);
  const wanted = [
    ...assetKinds.flatMap((kind) => definitionCandidates(kind, contract)),
    ...ignoredPreferred(contract),
    ...ignoredFallbacks,
  ]
    .map(present)
    .filter((p): p is string => p !== null);
  const storyboardsAndWardrobe = paths.filter(
    (p) => isTargetStoryboardPath(p, contract) || isWardrobePath(p, contract),
  );
  return [...new Set([...wanted, ...storyboardsAndWardrobe])];
}

const imageExtension = /\.(?:avif|bmp|gif|jpe?g|png|tiff?|webp)$/i;
const kindPrefixes: Record<AssetKind, string[]> = {
  character: [
    "目标资产/角色/",
    "target-assets/characters/",
    "转绘后内容/目标资产/角色/",
    "转绘后内容/目标资产/资产/角色/",
    "assets/characters/",
    "结果/资产/角色/",
  ],
  scene: [
    "目标资产/场景/",
    "target-assets/scenes/",
    "转绘后内容/目标资产/场景/",
    "转绘后内容/目标资产/资产/场景/",
    "assets/scenes/",
    "assets/env/",
    "结果/资产/场景/",
  ],
  prop: [
    "目标资产/道具/",
    "target-assets/props/",
    "转绘后内容/目标资产/道具/",
    "转绘后内容/目标资产/资产/道具/",
    "assets/props/",
    "结果/资产/道具/",
  ],
};
const kindFolderKey: Record<AssetKind, string> = {
  character: "targetCharacters",
  scene: "targetScenes",
  prop: "targetProps",
};

function imageKind(path: string, contract: RedrawPathContract): AssetKind | null {
  const lower = normalizeProjectPath(path).toLowerCase();
  if (
    /^(?:原视频|视频分析|source-videos|video-analysis)\//.test(lower) ||
    /\/evidence\/|_evidence\/|\/review\//.test(lower)
  )
    return null;
  return (
    assetKinds.find((kind) =>
      [`${normalizeProjectPath(contract.paths[kindFolderKey[kind]] ?? "").toLowerCase()}/`, ...kindPrefixes[kind]].some(
        (prefix) => prefix !== "/" && lower.startsWith(prefix),
      ),
    ) ?? null
  );
}

const imageSuffix =
  /(?:[-_\s]*(?:reference[-_]?\s?sheet|multi[-_]?\s?view|turnaround|keyframe|main|image|主图|三视图|多视图|场景图|道具图))+$/i;

function imageTokens(path: string): string[] {
  const file = path.slice(path.lastIndexOf("/") + 1);
  const base = file.replace(/\.[^.]*$/, "");
  const raw = [base, base.replace(imageSuffix, ""), ...base.split(/[-_\s]+/)];
  return [...new Set(raw.map(normalizeAssetName).filter((t) => t !== ""))];
}

const imageListMembers = ["image_paths", "imagePaths", "images"];

export function redrawTargetAssetProgress({
  entries,
  files,
  contract = defaultContract,
}: {
  entries: WorkspaceEntry[];
  files: LoadedFiles;
  contract?: RedrawPathContract;
}): { generated: number; total: number } | null {
  const imagePaths = entryPaths(entries).filter((p) => imageExtension.test(p));
  const imageKeys = new Set(imagePaths.map(lookupKey));
  const tokensByKind: Record<AssetKind, string[][]> = { character: [], scene: [], prop: [] };
  for (const path of imagePaths) {
    const kind = imageKind(path, contract);
    if (kind) tokensByKind[kind].push(imageTokens(path));
  }
  const ignored = ignoredNames(contract, files);
  const presentFile = presentPaths(Object.keys(files));
  let generated = 0;
  let total = 0;
  let anyDefinition = false;
  for (const kind of assetKinds) {
    const file = definitionFileOf(kind, contract, presentFile);
    if (!file) continue;
    anyDefinition = true;
    const seen = new Set<string>();
    definitionRecords(kind, parseJson(files[file])).forEach((record, position) => {
      const names = recordNames(record);
      const normalized = names.map(normalizeAssetName).filter((n) => n !== "");
      const key = normalized[0] ?? `${kind}:${position}`;
      if (seen.has(key)) return;
      seen.add(key);
      if (isIgnoredRecord(record) || normalized.some((n) => ignored[kind].has(n))) return;
      total += 1;
      const linked = [
        ...IMAGE_PATH_KEYS.flatMap((m) => [record[m]]),
        ...imageListMembers.flatMap((m) => (Array.isArray(record[m]) ? record[m] : [])),
      ]
        .filter((v): v is string => typeof v === "string")
        .some((p) => imageKeys.has(lookupKey(p)));
      const matched = tokensByKind[kind].some((tokens) =>
        tokens.some((token) =>
          normalized.some((name) => token === name || (name.length >= 4 && token.length >= 4 && token.includes(name))),
        ),
      );
      if (linked || matched) generated += 1;
    });
  }
  return anyDefinition ? { generated, total } : null;
}

export interface NewAsset {
  kind: AssetKind;
  name: string;
  episodeLabels: string[];
  sceneIds: string[];
}

const sceneIdKeys = ["scene_id", "sceneId", "scene_number", "sceneNumber", "shot_id", "shotId", "id"];
const sceneNameKeys: Record<AssetKind, string[]> = {
  character: ["characters", "character", "roles", "role", "character_names", "characterNames", "角色", "角色列表"],
  scene: ["sets", "set", "scenes", "scene", "locations", "location", "environment", "场景"],
  prop: ["props", "prop", "items", "item", "道具", "道具列表"],
};
const notCharacters = new Set(["旁白", "narrator", "无", "none"]);
const generatedCharacter = /_EP\d+_SC\d+_EP\d+_SC\d+$/i;
const defaultClothingKeys = ["use_default_clothing", "useDefaultClothing", "use_default_clothes", "useDefaultClothes"];
const noWords = new Set(["false", "no", "0", "否", "不", "不使用默认服装"]);

function namesIn(value: unknown): string[] {
  if (typeof value === "string") return [value];
  if (typeof value === "number") return [String(value)];
  if (Array.isArray(value)) return value.flatMap(namesIn);
  if (isPlainObject(value)) return recordNames(value);
  return [];
}

function sceneRecords(doc: Record<string, unknown>): Record<string, unknown>[] {
  const lists = (obj: Record<string, unknown>) =>
    ["scenes", "shots", "storyboards"].flatMap((k) =>
      Array.isArray(obj[k]) ? (obj[k] as unknown[]).filter(isPlainObject) : [],
    );
  const chapters = Array.isArray(doc.chapters) ? doc.chapters.filter(isPlainObject) : [];
  return [...lists(doc), ...chapters.flatMap(lists)];
}

function storyboardEpisode(path: string): number | null {
  const name = path.slice(path.lastIndexOf("/") + 1);
  const ep =
    /^(?:storyboard[-_])?ep0*(\d{1,3})(?!\d)/i.exec(name) ??
    /(?:voice_scenes_out|storyboard)[-_]part0*(\d{1,3})(?!\d)/i.exec(name);
  const n = ep ? Number(ep[1]) : 0;
  return n > 0 ? n : null;
}

function declinesDefaultClothing(doc: Record<string, unknown>): boolean {
  const value = defaultClothingKeys.map((k) => doc[k]).find((v) => v !== undefined);
  if (value === false || value === 0) return true;
  return typeof value === "string" && noWords.has(value.trim().toLowerCase());
}

export function redrawStoryboardAttention(
  files: LoadedFiles,
  contract: RedrawPathContract = defaultContract,
): { newAssets: NewAsset[]; wardrobe: { episodeLabel: string }[] } {
  const present = presentPaths(Object.keys(files));
  const ignored = ignoredNames(contract, files);
  const known: Record<AssetKind, Set<string>> = { character: new Set(), scene: new Set(), prop: new Set() };
  for (const kind of assetKinds) {
    const file = definitionFileOf(kind, contract, present);
    if (file)
      for (const record of definitionRecords(kind, parseJson(files[file])))
        recordNames(record).forEach((n) => known[kind].add(normalizeAssetName(n)));
  }
  const wardrobeEpisodes = new Set<number>();
  for (const path of Object.keys(files)) {
    if (!isWardrobePath(path, contract)) continue;
    const episode = episodeNumberOfPath(path);
    const doc = parseJson(files[path]);
    const hasList =
      Array.isArray(doc) ||
      (isPlainObject(doc) && ["character_wardrobe", "wardrobeStates", "wardrobes"].some((k) => Array.isArray(doc[k])));
    if (episode !== null && hasList) wardrobeEpisodes.add(episode);
  }

  const assets = new Map<string, { kind: AssetKind; name: string; labels: Set<string>; sceneIds: Set<string> }>();
  const wardrobe = new Set<string>();
  for (const path of Object.keys(files)) {
    if (!isTargetStoryboardPath(path, contract)) continue;
    const doc = parseJson(files[path]);
    if (!isPlainObject(doc)) continue;
    const episode = storyboardEpisode(path);
    const label = episode !== null ? episodeCode(episode) : "";
    for (const scene of sceneRecords(doc)) {
      const idValue = sceneIdKeys.map((k) => scene[k]).find((v) => v !== undefined && v !== null);
      const sceneId = idValue === undefined ? "" : String(idValue).trim();
      for (const kind of assetKinds) {
        for (const raw of sceneNameKeys[kind].flatMap((k) => namesIn(scene[k]))) {
          const name = raw.trim();
          const normalized = normalizeAssetName(name);
          if (!name || !normalized) continue;
          if (kind === "character" && (notCharacters.has(name.toLowerCase()) || generatedCharacter.test(name)))
            continue;
          if (known[kind].has(normalized) || ignored[kind].has(normalized)) continue;
          const key = `${kind}:${normalized}`;
          const asset = assets.get(key) ?? { kind, name, labels: new Set<string>(), sceneIds: new Set<string>() };
          if (label) asset.labels.add(label);
          if (sceneId) asset.sceneIds.add(sceneId);
          assets.set(key, asset);
        }
      }
    }
    if (label && episode !== null && declinesDefaultClothing(doc) && !wardrobeEpisodes.has(episode))
      wardrobe.add(label);
  }
  const kindOrder = (kind: AssetKind) => assetKinds.indexOf(kind);
  return {
    newAssets: [...assets.values()]
      .sort((a, b) => kindOrder(a.kind) - kindOrder(b.kind) || compareNatural(a.name, b.name))
      .map(({ kind, name, labels, sceneIds }) => ({
        kind,
        name,
        episodeLabels: [...labels].sort(compareNatural),
        sceneIds: [...sceneIds].sort(compareNatural),
      })),
    wardrobe: [...wardrobe].sort(compareNatural).map((episodeLabel) => ({ episodeLabel })),
  };
}
