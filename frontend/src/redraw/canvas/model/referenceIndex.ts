// Which assets each segment of a redraw project references, read from its
// storyboards, video prompts and generation units.
import { SHOT_DURATION_KEYS, UNIT_REFERENCE_LIST_KEYS } from "../../../canvas/documentKeys";
import { fileNameOf, normalizePath, stripExtension } from "../../../canvas/names";
import { isPlainObject, parseJsonOrNull, trimmedText, type JsonRecord } from "../../../canvas/tolerantJson";
import { normalizeAssetName } from "../../model/assetRecords";
import { redrawSegmentKeyOf } from "../../segmentKeys";

export interface RedrawSegmentReferences {
  names: Set<string>;
  paths: Set<string>;
  tokens: Set<string>;
  durationSeconds: number | null;
}

export interface RedrawReferenceIndex {
  bySegmentKey: Map<string, RedrawSegmentReferences>;
}

const NAME_KEYS = ["characters", "roles", "sets", "scenes", "props", "角色", "人物", "场景", "道具"];
const UNIT_LISTS = ["promptUnits", "prompt_units", "units", "generationUnits", "generation_units"];
const SHOT_LISTS = ["scenes", "shots", "storyboard", "分镜", "chapters"];

const pad = (n: number | string) => String(n).padStart(2, "0");
const durationOf = (record: JsonRecord): number | null => {
  for (const key of SHOT_DURATION_KEYS) {
    const value = Number.parseFloat(String(record[key] ?? ""));
    if (Number.isFinite(value) && value > 0) return value;
  }
  return null;
};

function namesIn(value: unknown, out: Set<string>) {
  if (typeof value === "string") {
    for (const part of value.split(/[\n,，、；;|]/)) {
      const name = normalizeAssetName(part);
      if (name) out.add(name);
    }
  } else if (Array.isArray(value)) {
    for (const item of value) namesIn(item, out);
  } else if (isPlainObject(value)) {
    for (const key of ["name", "targetName", "target_name", "asset_name", "assetName", "character", "角色"])
      namesIn(value[key], out);
  }
}

function entryFor(index: RedrawReferenceIndex, key: string): RedrawSegmentReferences {
  let entry = index.bySegmentKey.get(key);
  if (!entry) {
    entry = { names: new Set(), paths: new Set(), tokens: new Set(), durationSeconds: null };
    index.bySegmentKey.set(key, entry);
  }
  return entry;
}

function addShots(index: RedrawReferenceIndex, value: unknown, depth = 0) {
  if (depth > 5) return;
  if (Array.isArray(value)) {
    for (const item of value) addShots(index, item, depth + 1);
    return;
  }
  if (!isPlainObject(value)) return;
  const reference = trimmedText(value.id ?? value.shotId ?? value.shot_id ?? value.scene_id ?? value.sceneId ?? "");
  const match = /EP\s*0*(\d{1,3})\D*?SC\s*0*(\d{1,3})/i.exec(reference);
  if (match) {
    const entry = entryFor(index, `EP${pad(match[1])}-SC${pad(match[2])}`);
    for (const key of NAME_KEYS) namesIn(value[key], entry.names);
    entry.durationSeconds = durationOf(value) ?? entry.durationSeconds;
  }
  for (const key of SHOT_LISTS) if (key in value) addShots(index, value[key], depth + 1);
}

function unitsOf(document: unknown): JsonRecord[] {
  if (Array.isArray(document)) return document.filter(isPlainObject);
  if (!isPlainObject(document)) return [];
  for (const key of UNIT_LISTS)
    if (Array.isArray(document[key])) return (document[key] as unknown[]).filter(isPlainObject);
  return [];
}

function addUnit(index: RedrawReferenceIndex, unit: JsonRecord, documentEpisode: string) {
  const unitId = trimmedText(unit.unitId ?? unit.unit_id ?? unit.id ?? unit.name ?? "");
  const firstShot = Array.isArray(unit.sourceShotIds) ? trimmedText(unit.sourceShotIds[0]) : "";
  const episode = trimmedText(unit.episodeId ?? unit.episode_id ?? "") || documentEpisode || firstShot;
  const key = redrawSegmentKeyOf(unitId, episode);
  if (!key) return;
  const entry = entryFor(index, key);
  for (const listKey of UNIT_REFERENCE_LIST_KEYS) {
    const list = unit[listKey];
    for (const item of Array.isArray(list) ? list : isPlainObject(list) ? Object.values(list) : []) {
      const path =
        typeof item === "string"
          ? item
          : isPlainObject(item)
            ? trimmedText(item.path ?? item.image_path ?? item.imagePath ?? "")
            : "";
      if (path) {
        entry.paths.add(normalizePath(path).toLowerCase());
        entry.tokens.add(normalizeAssetName(stripExtension(fileNameOf(path))));
      }
      namesIn(isPlainObject(item) ? item : null, entry.names);
    }
  }
  entry.durationSeconds = durationOf(unit) ?? entry.durationSeconds;
}

/** The index from the texts of the segment reference files, in the order given. */
export function buildRedrawReferenceIndex(texts: readonly { path: string; content: string }[]): RedrawReferenceIndex {
  const index: RedrawReferenceIndex = { bySegmentKey: new Map() };
  for (const { content } of texts) {
    const document = parseJsonOrNull(content);
    addShots(index, document);
    const episode = isPlainObject(document) ? trimmedText(document.episodeId ?? document.episode_id ?? "") : "";
    for (const unit of unitsOf(document)) addUnit(index, unit, episode);
  }
  return index;
}
