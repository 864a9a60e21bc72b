// The asset confirmation index of a redraw project: which source assets were
// confirmed as which redrawn target assets, read from the workflow's JSON
// files and Markdown tables.
import { fileNameOf, normalizePath } from "../canvas/names";
import { booleanText, firstText, isPlainObject, parseJsonOrNull, type JsonRecord } from "../canvas/tolerantJson";
import { normalizeAssetName } from "./model/assetRecords";
import { episodeIdsOf, segmentIdsOf } from "./segmentKeys";

export type RedrawAssetKind = "characters" | "scenes" | "props";
export type AssetOriginType = "storyboard_discovery" | "source_asset_mapping" | "unknown";

export interface StoryboardDiscovery {
  episodeId: string;
  sceneNumbers: string[];
  storyboardPath: string;
}

export interface AssetOrigin {
  type: AssetOriginType;
  sourceAssetName: string;
  storyboardDiscoveries: StoryboardDiscovery[];
  confirmation: { confirmedAt: string };
}

export interface ConfirmationRow {
  assetId: string;
  assetOrigin: AssetOrigin;
  canonicalAssetPath: string;
  episodeIds: string[];
  fixedVoiceRequired: boolean | undefined;
  kind: RedrawAssetKind;
  segmentIds: string[];
  sourceDetail: string;
  sourceName: string;
  targetDetail: string;
  targetName: string;
}

export interface RedrawAssetConfirmation {
  assets: ConfirmationRow[];
  assetsByName: Map<string, ConfirmationRow>;
  charactersByPath: Map<string, ConfirmationRow>;
  scenesByPath: Map<string, ConfirmationRow>;
  propsByPath: Map<string, ConfirmationRow>;
  hasRows: boolean;
}

const ROW_CONTAINERS = [
  "rows",
  "assets",
  "characters",
  "scenes",
  "sets",
  "props",
  "prop_assets",
  "assetRows",
  "asset_rows",
  "items",
];
export const KIND_KEYS = ["assetType", "asset_type", "assetKind", "asset_kind", "kind", "category", "type"];
const FIXED_VOICE_KEYS = [
  "fixedVoiceRequired",
  "fixed_voice_required",
  "requireFixedVoice",
  "require_fixed_voice",
  "voiceBindingRequired",
  "voice_binding_required",
  "needsFixedVoice",
  "needs_fixed_voice",
  "固定音色",
  "是否固定音色",
  "需要固定音色",
];
export const TARGET_NAME_KEYS = [
  "targetName",
  "target_name",
  "name",
  "character",
  "characterName",
  "character_name",
  "assetName",
  "asset_name",
  "localizedName",
  "localized_name",
  "目标名称",
];
export const SOURCE_NAME_KEYS = ["sourceName", "source_name", "sourceNameOrLabel", "source_name_or_label", "原片名称"];
const SOURCE_DETAIL_KEYS = [
  "sourcePosition",
  "source_position",
  "sourceDescription",
  "source_description",
  "原片定位",
  "原片说明",
];
const TARGET_DETAIL_KEYS = ["targetDescription", "target_description", "description", "目标说明"];
const EPISODE_KEYS = [
  "episodeIds",
  "episode_ids",
  "episodes",
  "episode",
  "episodeId",
  "episode_id",
  "appearances",
  "timestamps",
];
const SEGMENT_KEYS = [
  "segmentIds",
  "segment_ids",
  "segments",
  "segment",
  "unitIds",
  "unit_ids",
  "units",
  "shotIds",
  "shot_ids",
  "timestamps",
];

const TARGET_FOLDERS: Record<RedrawAssetKind, string[]> = {
  characters: ["目标资产/角色/", "target-assets/characters/", "转绘后内容/目标资产/资产/角色/", "结果/资产/角色/"],
  scenes: ["目标资产/场景/", "target-assets/scenes/", "转绘后内容/目标资产/资产/场景/", "结果/资产/场景/"],
  props: ["目标资产/道具/", "target-assets/props/", "转绘后内容/目标资产/资产/道具/", "结果/资产/道具/"],
};

export function redrawKindOf(text: string): RedrawAssetKind | null {
  const lower = text.toLowerCase();
  if (/character|role|person|角色|人物/.test(lower)) return "characters";
  if (/scene|location|environment|场景|地点|环境/.test(lower)) return "scenes";
  if (/prop|object|item|道具|物品/.test(lower)) return "props";
  return null;
}

/** The rows of a Markdown document's tables, keyed by their header cells. */
export function markdownTableRows(text: string): JsonRecord[] {
  const rows: JsonRecord[] = [];
  let header: string[] | null = null;
  for (const line of text.split("\n")) {
    const trimmed = line.trim();
    if (!trimmed.startsWith("|")) {
      header = null;
      continue;
    }
    const cells = trimmed
      .replace(/^\|/, "")
      .replace(/(?<!\\)\|$/, "")
      .split(/(?<!\\)\|/)
      .map((cell) => cell.trim().replace(/\\\|/g, "|"));
    if (cells.every((cell) => /^:?-{3,}:?$/.test(cell) || cell === "")) continue;
    if (header === null) header = cells;
    else rows.push(Object.fromEntries(header.map((name, index) => [name, cells[index] ?? ""])));
  }
  return rows;
}

function jsonRows(document: unknown): JsonRecord[] {
  if (Array.isArray(document)) return document.filter(isPlainObject);
  if (!isPlainObject(document)) return [];
  for (const key of ROW_CONTAINERS) {
    const value = document[key];
    if (Array.isArray(value)) return value.filter(isPlainObject);
    if (isPlainObject(value)) return Object.values(value).filter(isPlainObject);
  }
  return [];
}

function originOf(row: JsonRecord, sourceName: string): AssetOrigin {
  const origin = [row.assetOrigin, row.asset_origin].find(isPlainObject);
  if (origin) {
    const type = firstText(origin, ["type"]).toLowerCase();
    const discoveries = [origin.storyboardDiscoveries, origin.storyboard_discoveries].find(Array.isArray) ?? [];
    const confirmation = [origin.confirmation].find(isPlainObject) ?? {};
    return {
      type: ["storyboard_discovery", "storyboard", "new_asset"].includes(type)
        ? "storyboard_discovery"
        : ["source_asset_mapping", "source_mapping", "mapped"].includes(type)
          ? "source_asset_mapping"
          : "unknown",
      sourceAssetName: firstText(origin, ["sourceAssetName", "source_asset_name"]),
      storyboardDiscoveries: (discoveries as unknown[]).filter(isPlainObject).map((item) => ({
        episodeId: episodeIdsOf(firstText(item, ["episodeId", "episode_id", "episode"]))[0] ?? "",
        sceneNumbers: [item.sceneNumbers, item.scene_numbers].flatMap((value) =>
          Array.isArray(value) ? value.map(String) : [],
        ),
        storyboardPath: normalizePath(firstText(item, ["storyboardPath", "storyboard_path", "path"])),
      })),
      confirmation: { confirmedAt: firstText(confirmation, ["confirmedAt", "confirmed_at"]) },
    };
  }
  const isNew = sourceName === "目标新增" || /target[\s_-]?new/i.test(sourceName);
  return {
    type: isNew ? "storyboard_discovery" : sourceName ? "source_asset_mapping" : "unknown",
    sourceAssetName: isNew ? "" : sourceName,
    storyboardDiscoveries: [],
    confirmation: { confirmedAt: "" },
  };
}

function rowOf(record: JsonRecord, fallbackKind: RedrawAssetKind | null): ConfirmationRow | null {
  const kind = redrawKindOf(firstText(record, KIND_KEYS)) ?? fallbackKind;
  if (!kind) return null;
  const rawSourceName = firstText(record, SOURCE_NAME_KEYS);
  const assetOrigin = originOf(record, rawSourceName);
  const discovery = assetOrigin.type === "storyboard_discovery";
  const fixed = FIXED_VOICE_KEYS.find((key) => record[key] !== undefined && record[key] !== null);
  return {
    assetId: firstText(record, ["assetId", "asset_id", "id"]),
    assetOrigin,
    canonicalAssetPath: normalizePath(
      firstText(record, [
        "canonicalAssetPath",
        "canonical_asset_path",
        "canonicalIdentityAssetPath",
        "canonical_identity_asset_path",
      ]),
    ),
    episodeIds: [
      ...new Set([
        ...EPISODE_KEYS.flatMap((key) => episodeIdsOf(record[key])),
        ...assetOrigin.storyboardDiscoveries.map((item) => item.episodeId).filter(Boolean),
      ]),
    ],
    fixedVoiceRequired: fixed ? booleanText(record[fixed]) : undefined,
    kind,
    segmentIds: [...new Set(SEGMENT_KEYS.flatMap((key) => segmentIdsOf(record[key])))],
    sourceDetail: firstText(record, SOURCE_DETAIL_KEYS),
    sourceName: discovery ? "" : rawSourceName,
    targetDetail: firstText(record, TARGET_DETAIL_KEYS),
    targetName: firstText(record, TARGET_NAME_KEYS),
  };
}

const SOURCE_FILE = /source-assets\/|原片资产\//i;
const TARGET_DEFINITION = /^(目标资产|target-assets|转绘后内容\/目标资产\/资产)\//i;

export function fileKind(path: string): RedrawAssetKind | null {
  return redrawKindOf(
    fileNameOf(path)
      .replace(/step1_out/i, "character")
      .replace(/^set\./i, "scene."),
  );
}

/** The confirmation index from the asset-confirmation files, as {path, content}. */
export function buildRedrawAssetConfirmation(
  files: readonly { path: string; content: string }[],
): RedrawAssetConfirmation {
  const rowsOfFile = (path: string, content: string) =>
    path.toLowerCase().endsWith(".md") ? markdownTableRows(content) : jsonRows(parseJsonOrNull(content));
  const sourceRows = files
    .filter((file) => SOURCE_FILE.test(normalizePath(file.path)))
    .flatMap((file) =>
      rowsOfFile(file.path, file.content).flatMap((record) => rowOf(record, fileKind(file.path)) ?? []),
    );
  const sourceByName = new Map(
    sourceRows.map((row) => [`${row.kind}:${normalizeAssetName(row.targetName || row.sourceName)}`, row]),
  );

  const rows: ConfirmationRow[] = [...sourceRows];
  for (const file of files) {
    const path = normalizePath(file.path);
    if (SOURCE_FILE.test(path)) continue;
    const isTargetDefinition = TARGET_DEFINITION.test(path);
    for (const record of rowsOfFile(path, file.content)) {
      const row = rowOf(record, isTargetDefinition ? fileKind(path) : null);
      if (!row) continue;
      if (isTargetDefinition && row.assetOrigin.type !== "storyboard_discovery") {
        // A target definition tells what the asset became; the source files tell where it came from.
        const source = sourceByName.get(`${row.kind}:${normalizeAssetName(row.targetName)}`);
        if (source) {
          row.sourceName ||= source.sourceName || source.targetName;
          row.sourceDetail ||= source.sourceDetail;
        }
        if (row.assetOrigin.type === "unknown" && row.sourceName) {
          row.assetOrigin = { ...row.assetOrigin, type: "source_asset_mapping", sourceAssetName: row.sourceName };
        }
      }
      rows.push(row);
    }
  }

  const confirmation: RedrawAssetConfirmation = {
    assets: [],
    assetsByName: new Map(),
    charactersByPath: new Map(),
    scenesByPath: new Map(),
    propsByPath: new Map(),
    hasRows: rows.length > 0,
  };
  const byPath = {
    characters: confirmation.charactersByPath,
    scenes: confirmation.scenesByPath,
    props: confirmation.propsByPath,
  };
  for (const row of rows) {
    const identity = (candidate: ConfirmationRow) =>
      candidate.kind === row.kind &&
      candidate.assetId === row.assetId &&
      candidate.targetName === row.targetName &&
      candidate.sourceName === row.sourceName &&
      candidate.canonicalAssetPath === row.canonicalAssetPath;
    const at = confirmation.assets.findIndex(identity);
    let merged = row;
    if (at >= 0) {
      const earlier = confirmation.assets[at];
      merged = {
        ...row,
        assetOrigin: earlier.assetOrigin,
        sourceDetail: earlier.sourceDetail || row.sourceDetail,
        targetDetail: earlier.targetDetail || row.targetDetail,
        episodeIds: [...new Set([...earlier.episodeIds, ...row.episodeIds])],
      };
      confirmation.assets[at] = merged;
    } else {
      confirmation.assets.push(merged);
    }
    const names = [
      merged.assetId,
      merged.sourceName,
      merged.targetName,
      merged.canonicalAssetPath,
      fileNameOf(merged.canonicalAssetPath),
    ];
    for (const name of names.map(normalizeAssetName).filter((name) => name.length >= 2)) {
      confirmation.assetsByName.set(`${merged.kind}:${name}`, merged);
    }
    const path = merged.canonicalAssetPath.toLowerCase();
    if (path && TARGET_FOLDERS[merged.kind].some((folder) => path.startsWith(folder.toLowerCase()))) {
      byPath[merged.kind].set(path, merged);
    }
  }
  return confirmation;
}

/** The confirmation row of a file: by path, by name, else by a confirmed name inside the path. */
export function confirmationRowOf(
  confirmation: RedrawAssetConfirmation,
  kind: RedrawAssetKind,
  path: string,
  name = "",
): ConfirmationRow | undefined {
  const byPath = {
    characters: confirmation.charactersByPath,
    scenes: confirmation.scenesByPath,
    props: confirmation.propsByPath,
  };
  const normalized = normalizePath(path);
  const direct = byPath[kind].get(normalized.toLowerCase());
  if (direct) return direct;
  for (const candidate of [name, fileNameOf(normalized), normalized].map(normalizeAssetName).filter(Boolean)) {
    const row = confirmation.assetsByName.get(`${kind}:${candidate}`);
    if (row) return row;
  }
  const key = normalizeAssetName(normalized);
  for (const [indexed, row] of confirmation.assetsByName) {
    const [rowKind, indexedName] = [indexed.slice(0, indexed.indexOf(":")), indexed.slice(indexed.indexOf(":") + 1)];
    if (rowKind === kind && indexedName.length >= 2 && key.includes(indexedName)) return row;
  }
  return undefined;
}
