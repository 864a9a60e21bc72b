// The redraw asset model: every target asset of a redraw project (wardrobes,
// characters, scenes, props) with its source evidence, its redrawn media and,
// for characters, the voice it speaks with. Built from the workspace index,
// the confirmation index and the voice plan; it never reads files itself.
import type { WorkspaceEntry } from "../../../bridge/records";
import {
  canvasMediaId,
  cleanAssetName,
  compareNames,
  compareNumeric,
  episodeCodeOf,
  fileNameOf,
  normalizePath,
  stripExtension,
} from "../../../canvas/names";
import {
  isAudioPath,
  isImagePath,
  isVideoPath,
  mediaRefOf,
  videoThumbnailOf,
  type CanvasMediaRef,
} from "../../../canvas/media";
import { definitionRecords, firstText, isPlainObject, parseJsonOrNull } from "../../../canvas/tolerantJson";
import {
  confirmationRowOf,
  type AssetOrigin,
  type ConfirmationRow,
  type RedrawAssetConfirmation,
  type RedrawAssetKind,
} from "../../assetConfirmation";
import { normalizeAssetName } from "../../model/assetRecords";
import type { RedrawPathContract } from "../../model/pathContract";
import { episodeIdsOf, segmentIdsOf } from "../../segmentKeys";
import { voiceBindingOf, type RedrawVoiceBinding, type RedrawVoicePlan } from "../../voicePlan";

export type RedrawAssetSection = "wardrobes" | RedrawAssetKind;
export const redrawAssetSections: RedrawAssetSection[] = ["wardrobes", "characters", "scenes", "props"];

export interface RedrawAsset {
  id: string;
  kind: RedrawAssetSection;
  name: string;
  targetName: string;
  sourceName: string;
  sourceDetail: string;
  targetDetail: string;
  characterName: string;
  fromScene: string;
  toScene: string;
  episodeIds: string[];
  segmentIds: string[];
  fixedVoiceRequired: boolean | undefined;
  assetOrigin: AssetOrigin;
  source: CanvasMediaRef | null;
  target: CanvasMediaRef | null;
  targetMain: CanvasMediaRef | null;
  targetTurnaround: CanvasMediaRef | null;
  targetVideo: CanvasMediaRef | null;
  targetVoice: CanvasMediaRef | null;
  sourcePath: string;
  meta: string;
  voiceBinding?: RedrawVoiceBinding;
}

export type RedrawAssetModel = Record<RedrawAssetSection, RedrawAsset[]>;

const ID_PREFIX: Record<RedrawAssetSection, string> = {
  characters: "redraw-character",
  scenes: "redraw-scene",
  props: "redraw-prop",
  wardrobes: "redraw-wardrobe",
};

const TARGET_FOLDERS: Record<RedrawAssetKind, string[]> = {
  characters: [
    "目标资产/角色/",
    "target-assets/characters/",
    "转绘后内容/目标资产/资产/角色/",
    "结果/资产/角色/",
    "assets/characters/",
  ],
  scenes: [
    "目标资产/场景/",
    "target-assets/scenes/",
    "转绘后内容/目标资产/资产/场景/",
    "结果/资产/场景/",
    "assets/scenes/",
  ],
  props: [
    "目标资产/道具/",
    "target-assets/props/",
    "转绘后内容/目标资产/资产/道具/",
    "结果/资产/道具/",
    "assets/props/",
  ],
};
const WARDROBE_FOLDERS = [
  "目标资产/换装/",
  "target-assets/wardrobe/",
  "转绘后内容/目标资产/换装/",
  "转绘后内容/目标资产/资产/换装/",
  "结果/资产/换装/",
  "assets/wardrobe/",
];
const SOURCE_FOLDER = /(^|\/)(原视频|source-videos|视频分析|video-analysis|原片)(\/|$)|character_evidence\//i;
const NOT_TARGET_IMAGE = /(^|\/)(evidence|voices?|音色|videos?|视频参考|reference-videos|thumbnails?|history)(\/|$)/i;
const TURNAROUND = /reference[-_ ]?sheet|multi[-_ ]?view|turnaround|三视图|多视图/i;
const NAME_NOISE =
  /[_\-\s]*(reference[-_ ]?sheet|localized|target|source|keyframe|scene|environment|prop|asset|evidence|frame|原片|证据|转绘|角色|场景|道具)$/i;
const SOURCE_EVIDENCE: Record<RedrawAssetKind, RegExp> = {
  characters: /source-characters|原片角色|step1_out|character_evidence\/|source.*(character|person|face|人物|角色)/i,
  scenes: /source-scenes|原片场景|(^|\/)set\.json|scene_evidence\/|source.*(scene|set|location|场景)/i,
  props: /source-props|原片道具|(^|\/)prop\.json|prop_evidence\/|source.*(prop|object|道具)/i,
};
const MEDIA_LABEL = {
  source: "原片证据",
  characters: "转绘主图",
  turnaround: "转绘三视图",
  scenes: "转绘场景",
  props: "转绘道具",
  wardrobes: "转绘换装",
  video: "参考视频",
  voice: "音色",
};

const lower = (path: string) => normalizePath(path).toLowerCase();
const inFolders = (path: string, folders: readonly string[]) =>
  folders.some((folder) => lower(path).startsWith(folder.toLowerCase()));

/** The asset name a target file stands for, without its reference-sheet and role words. */
function assetNameOfFile(path: string): string {
  let name = cleanAssetName(stripExtension(fileNameOf(path)));
  for (let i = 0; i < 4; i += 1) {
    const next = name.replace(NAME_NOISE, "").trim();
    if (next === name) break;
    name = next;
  }
  return name.replace(TURNAROUND, "").trim() || stripExtension(fileNameOf(path));
}

const noOrigin = (): AssetOrigin => ({
  type: "unknown",
  sourceAssetName: "",
  storyboardDiscoveries: [],
  confirmation: { confirmedAt: "" },
});

function emptyAsset(kind: RedrawAssetSection, name: string): RedrawAsset {
  return {
    id: canvasMediaId(ID_PREFIX[kind], name),
    kind,
    name,
    targetName: "",
    sourceName: "",
    sourceDetail: "",
    targetDetail: "",
    characterName: "",
    fromScene: "",
    toScene: "",
    episodeIds: [],
    segmentIds: [],
    fixedVoiceRequired: undefined,
    assetOrigin: noOrigin(),
    source: null,
    target: null,
    targetMain: null,
    targetTurnaround: null,
    targetVideo: null,
    targetVoice: null,
    sourcePath: "",
    meta: "",
  };
}

/** Episode codes first by number, then segment keys by number, then other texts. */
export function compareIds(a: string, b: string): number {
  const rank = (id: string) => (/^EP\d/i.test(id) ? 0 : /\d/.test(id) ? 1 : 2);
  return rank(a) - rank(b) || compareNumeric(a, b);
}
const unite = (a: readonly string[], b: readonly string[]) => [...new Set([...a, ...b])].sort(compareIds);

function fromRow(kind: RedrawAssetKind, row: ConfirmationRow): Partial<RedrawAsset> {
  return {
    targetName: row.targetName,
    sourceName: row.sourceName,
    sourceDetail: row.sourceDetail,
    targetDetail: row.targetDetail,
    episodeIds: row.episodeIds,
    segmentIds: row.segmentIds,
    fixedVoiceRequired: kind === "characters" ? row.fixedVoiceRequired : undefined,
    assetOrigin: row.assetOrigin,
  };
}

/** A table per section keyed by normalised name; adding a known key merges, existing values win. */
class AssetTable {
  private readonly byKey = new Map<string, RedrawAsset>();
  constructor(readonly kind: RedrawAssetSection) {}

  get(name: string): RedrawAsset | undefined {
    return this.byKey.get(normalizeAssetName(name));
  }

  add(name: string, values: Partial<RedrawAsset>): RedrawAsset {
    const key = normalizeAssetName(name) || name;
    const existing = this.byKey.get(key);
    if (!existing) {
      const asset = { ...emptyAsset(this.kind, name), ...dropEmpty(values) };
      asset.episodeIds = unite([], asset.episodeIds);
      asset.segmentIds = unite([], asset.segmentIds);
      this.byKey.set(key, asset);
      return asset;
    }
    for (const [member, value] of Object.entries(dropEmpty(values)) as [keyof RedrawAsset, unknown][]) {
      if (member === "episodeIds" || member === "segmentIds") {
        existing[member] = unite(existing[member], value as string[]);
      } else if (isBlank(existing[member]) || (member === "assetOrigin" && existing.assetOrigin.type === "unknown")) {
        (existing as unknown as Record<string, unknown>)[member] = value;
      }
    }
    return existing;
  }

  all(): RedrawAsset[] {
    return [...this.byKey.values()].sort((a, b) => compareNames(a.name, b.name));
  }
}

const isBlank = (value: unknown) => value === undefined || value === null || value === "";
const dropEmpty = (values: Partial<RedrawAsset>) =>
  Object.fromEntries(Object.entries(values).filter(([, value]) => !isBlank(value))) as Partial<RedrawAsset>;

export interface RedrawAssetModelInput {
  entries: readonly WorkspaceEntry[];
  confirmation: RedrawAssetConfirmation;
  voicePlan: RedrawVoicePlan;
  wardrobeFiles: readonly { path: string; content: string }[];
  contract: RedrawPathContract;
}

export function buildRedrawAssetModel(input: RedrawAssetModelInput): RedrawAssetModel {
  const { entries, confirmation, voicePlan, contract } = input;
  const files = entries.filter((entry) => !entry.isDir);
  const images = files.filter((entry) => isImagePath(entry.path));
  const tables = {
    characters: new AssetTable("characters"),
    scenes: new AssetTable("scenes"),
    props: new AssetTable("props"),
    wardrobes: new AssetTable("wardrobes"),
  };

  for (const row of confirmation.assets) {
    const name = row.targetName || row.sourceName || row.assetId || stripExtension(fileNameOf(row.canonicalAssetPath));
    if (!name) continue;
    tables[row.kind].add(name, { ...fromRow(row.kind, row), meta: row.canonicalAssetPath ? "target" : "confirmed" });
  }

  const contractFolders: Record<RedrawAssetKind, string | undefined> = {
    characters: contract.paths.targetCharacters,
    scenes: contract.paths.targetScenes,
    props: contract.paths.targetProps,
  };
  const wardrobeFolders = [
    contract.paths.targetWardrobe ? `${contract.paths.targetWardrobe}/` : "",
    ...WARDROBE_FOLDERS,
  ]
    .filter(Boolean)
    .map(String);
  const isWardrobeImage = (path: string) => inFolders(path, wardrobeFolders) && !/\/history\//i.test(path);

  for (const image of images) {
    const path = normalizePath(image.path);
    if (isWardrobeImage(path) || SOURCE_FOLDER.test(path) || NOT_TARGET_IMAGE.test(path)) continue;
    for (const kind of ["characters", "scenes", "props"] as const) {
      const folders = [contractFolders[kind] ? `${contractFolders[kind]}/` : "", ...TARGET_FOLDERS[kind]].filter(
        Boolean,
      );
      if (!inFolders(path, folders)) continue;
      const row = confirmationRowOf(confirmation, kind, path);
      const hasConfirmedPaths =
        kind === "characters"
          ? confirmation.charactersByPath.size > 0
          : kind === "scenes"
            ? confirmation.scenesByPath.size > 0
            : confirmation.propsByPath.size > 0;
      // Once the workflow confirmed target paths, an image without a row is a draft, not an asset.
      if (hasConfirmedPaths && !row) continue;
      // Only the flat layout names characters by folder; target-assets/characters/images/ is not one.
      const folderName = /(?:^|\/)assets\/characters\/([^/]+)\//i.exec(path)?.[1];
      const name = row?.targetName || folderName || assetNameOfFile(path);
      const turnaround = kind === "characters" && TURNAROUND.test(path);
      const media = mediaRefOf(
        image,
        turnaround ? "turnaround" : "image",
        turnaround ? MEDIA_LABEL.turnaround : MEDIA_LABEL[kind],
      );
      const asset = tables[kind].add(name, {
        ...(row ? fromRow(kind, row) : {}),
        meta: "target",
        ...(turnaround ? { targetTurnaround: media } : { targetMain: media, target: media }),
      });
      if (turnaround) asset.target ??= media;
      if (asset.assetOrigin.type !== "storyboard_discovery" && !asset.source) {
        const evidence = sourceEvidenceOf(kind, [asset.name, asset.sourceName], images);
        if (evidence) {
          asset.source = mediaRefOf(evidence, "image", MEDIA_LABEL.source);
          asset.sourcePath = normalizePath(evidence.path);
        }
      }
      break;
    }
    const evidenceName = /character_evidence\/([^/]+)\//i.exec(path)?.[1];
    if (evidenceName && !tables.characters.get(evidenceName)) {
      tables.characters.add(evidenceName, {
        meta: "source",
        source: mediaRefOf(image, "image", MEDIA_LABEL.source),
        sourcePath: path,
      });
    }
  }

  addCharacterMedia(tables.characters, files, images, voicePlan, contract);

  for (const image of images.filter((entry) => isWardrobeImage(entry.path))) {
    const path = normalizePath(image.path);
    const name = assetNameOfFile(path);
    const character = tables.characters
      .all()
      .find((asset) => name.includes(asset.name) || path.includes(`/${asset.name}/`));
    const media = mediaRefOf(image, "wardrobe", MEDIA_LABEL.wardrobes);
    tables.wardrobes.add(name, {
      characterName: character?.name ?? "",
      episodeIds: episodeIdsOf(path),
      segmentIds: segmentIdsOf(stripExtension(fileNameOf(path))),
      meta: episodeCodeOf(path) || "target",
      target: media,
      targetMain: media,
    });
  }
  addWardrobeDefinitions(tables.wardrobes, input.wardrobeFiles);

  const characters = tables.characters.all();
  for (const character of characters) {
    const names = [character.name, character.sourceName, character.targetName];
    for (const media of [character.targetMain, character.targetTurnaround]) if (media) names.push(media.name);
    const binding = voiceBindingOf(names, character.segmentIds, character.fixedVoiceRequired, voicePlan);
    character.voiceBinding = binding;
    const audio = binding.audioPath && files.find((entry) => lower(entry.path) === binding.audioPath.toLowerCase());
    if (audio) character.targetVoice = mediaRefOf(audio, "voice", MEDIA_LABEL.voice);
  }
  const wardrobes = tables.wardrobes.all();
  for (const wardrobe of wardrobes) {
    const character = characters.find((asset) => asset.name === wardrobe.characterName);
    if (!character || wardrobe.targetMain || wardrobe.targetTurnaround) continue;
    wardrobe.targetMain = character.targetMain;
    wardrobe.targetTurnaround = character.targetTurnaround;
  }
  return { characters, scenes: tables.scenes.all(), props: tables.props.all(), wardrobes };
}

/** The first source-evidence image of the kind whose path names the asset. */
function sourceEvidenceOf(
  kind: RedrawAssetKind,
  names: readonly string[],
  images: readonly WorkspaceEntry[],
): WorkspaceEntry | undefined {
  const keys = names.map(normalizeAssetName).filter((key) => key.length >= 1);
  return images.find((image) => {
    const path = normalizePath(image.path);
    if (!SOURCE_EVIDENCE[kind].test(path)) return false;
    const key = normalizeAssetName(path);
    return keys.some((name) => key.includes(name));
  });
}

function addCharacterMedia(
  table: AssetTable,
  files: readonly WorkspaceEntry[],
  images: readonly WorkspaceEntry[],
  voicePlan: RedrawVoicePlan,
  contract: RedrawPathContract,
) {
  const videoFolders = [
    contract.paths.targetCharacterReferenceVideos,
    "目标资产/角色/视频参考",
    "target-assets/characters/reference-videos",
    "assets/characters/videos",
  ]
    .filter(Boolean)
    .map((folder) => `${folder}/`);
  const voiceFolders = [
    contract.paths.targetCharacterVoices,
    "目标资产/角色/音色",
    "target-assets/characters/voices",
    "结果/资产/角色/音色",
    "assets/characters/voices",
  ]
    .filter(Boolean)
    .map((folder) => `${folder}/`);
  const mappedAudio = new Set([...voicePlan.audioByName.values()].map((path) => path.toLowerCase()));
  for (const file of files) {
    const path = normalizePath(file.path);
    if (isVideoPath(path) && inFolders(path, videoFolders) && !/\/thumbnails?\//i.test(path)) {
      const asset = table.get(assetNameOfFile(path));
      if (asset && !asset.targetVideo)
        asset.targetVideo = mediaRefOf(file, "video", MEDIA_LABEL.video, videoThumbnailOf(path, images));
    } else if (isAudioPath(path) && inFolders(path, voiceFolders) && !mappedAudio.has(path.toLowerCase())) {
      const asset = table.get(assetNameOfFile(path));
      if (asset && !asset.targetVoice) asset.targetVoice = mediaRefOf(file, "voice", MEDIA_LABEL.voice);
    }
  }
}

const WARDROBE_DETAIL_KEYS = ["costume", "clothing", "wardrobe", "description", "服装", "换装描述"];

function addWardrobeDefinitions(table: AssetTable, files: readonly { path: string; content: string }[]) {
  for (const file of files) {
    const document = parseJsonOrNull(file.content);
    if (!isPlainObject(document) && !Array.isArray(document)) continue;
    definitionRecords(document, "wardrobe").forEach((record, index) => {
      const character = firstText(record, ["character", "characterName", "character_name", "角色"]);
      const label =
        firstText(record, ["name", "wardrobeName", "wardrobe_name", "label", "名称"]) || `${character}${index + 1}`;
      const pathHint = normalizePath(
        firstText(record, ["path", "imagePath", "image_path", "targetPath", "target_path"]),
      );
      const targetDetail = firstText(record, WARDROBE_DETAIL_KEYS);
      const episodeIds = episodeIdsOf(file.path);
      const existing = table
        .all()
        .find(
          (asset) =>
            (pathHint && asset.target?.path === pathHint) ||
            (character &&
              asset.name.includes(character) &&
              (episodeIds.length === 0 || episodeIds.some((id) => asset.episodeIds.includes(id)))),
        );
      if (existing) {
        existing.targetDetail ||= targetDetail;
        existing.characterName ||= character;
        return;
      }
      const name = label || character;
      if (!name) return;
      const asset = table.add(name, {
        characterName: character,
        targetDetail,
        episodeIds,
        meta: episodeIds[0] ?? "target",
      });
      asset.id = `redraw-wardrobe-definition:${normalizePath(file.path)}:${name}`;
    });
  }
}
