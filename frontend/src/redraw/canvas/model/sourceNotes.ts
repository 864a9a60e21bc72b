// What the workflow's asset registers say about where each asset appears in
// the source film: a title, a note and the timestamps of the evidence, per
// kind and name. The asset canvas shows them beside the redrawn target.
import type { WorkspaceEntry } from "../../../bridge/records";
import { normalizePath } from "../../../canvas/names";
import { firstText, isPlainObject, parseJsonOrNull, textList, type JsonRecord } from "../../../canvas/tolerantJson";
import {
  fileKind,
  KIND_KEYS,
  markdownTableRows,
  redrawKindOf,
  SOURCE_NAME_KEYS,
  TARGET_NAME_KEYS,
  type RedrawAssetKind,
} from "../../assetConfirmation";
import { normalizeAssetName } from "../../model/assetRecords";
import type { RedrawPathContract } from "../../model/pathContract";
import { redrawAssetConfirmationFiles } from "./fileLists";

export interface RedrawSourceNote {
  title: string;
  detail: string;
  timestamps: string[];
}

const PLAN_FOLDER = "转绘方案/全剧/";
const NOTE_MENTIONS = /asset|character|scene|prop|registry|confirmation|确认|角色|场景|道具/i;
const DETAIL_KEYS = [
  "sourcePosition",
  "source_position",
  "positioning",
  "relationshipNotes",
  "relationship_notes",
  "description",
  "summary",
  "evidence",
  "identitySummary",
  "identity_summary",
  "原片定位",
  "原片说明",
];
const TIMESTAMP_KEYS = [
  "evidenceTimestamps",
  "evidence_timestamps",
  "sourceTimestamps",
  "source_timestamps",
  "timestamps",
  "出现时间",
];
const MAX_DEPTH = 5;

/** The files the notes come from: the confirmation files and the plan's asset registers. */
export function redrawSourceNoteFiles(entries: readonly WorkspaceEntry[], contract: RedrawPathContract): string[] {
  const registers = entries
    .filter((entry) => !entry.isDir)
    .map((entry) => normalizePath(entry.path))
    .filter(
      (path) => path.toLowerCase().startsWith(PLAN_FOLDER) && /\.(json|md)$/i.test(path) && NOTE_MENTIONS.test(path),
    );
  return [...new Set([...redrawAssetConfirmationFiles(entries, contract), ...registers])];
}

/** Every object of a document down to a few levels; a Markdown file's table rows. */
function recordsOf(path: string, content: string): JsonRecord[] {
  if (path.toLowerCase().endsWith(".md")) return markdownTableRows(content);
  const records: JsonRecord[] = [];
  const walk = (value: unknown, depth: number) => {
    if (depth > MAX_DEPTH) return;
    if (Array.isArray(value)) value.forEach((item) => walk(item, depth + 1));
    else if (isPlainObject(value)) {
      records.push(value);
      Object.values(value).forEach((item) => walk(item, depth + 1));
    }
  };
  walk(parseJsonOrNull(content), 0);
  return records;
}

const weight = (note: RedrawSourceNote) => note.title.length + note.detail.length + note.timestamps.join("").length;

/** The longer note, its gaps filled from the other. */
function merge(a: RedrawSourceNote, b: RedrawSourceNote): RedrawSourceNote {
  const [long, short] = weight(a) >= weight(b) ? [a, b] : [b, a];
  return {
    title: long.title || short.title,
    detail: long.detail || short.detail,
    timestamps: long.timestamps.length ? long.timestamps : short.timestamps,
  };
}

export const sourceNoteKey = (kind: RedrawAssetKind, name: string) => `${kind}:${normalizeAssetName(name)}`;

/** The source notes of the given files, keyed by kind and normalised name. */
export function redrawSourceNotes(files: readonly { path: string; content: string }[]): Map<string, RedrawSourceNote> {
  const notes = new Map<string, RedrawSourceNote>();
  for (const file of files) {
    const path = normalizePath(file.path);
    const kindOfFile = fileKind(path) ?? redrawKindOf(path);
    for (const record of recordsOf(path, file.content)) {
      const kind = redrawKindOf(firstText(record, KIND_KEYS)) ?? kindOfFile;
      const detail = firstText(record, DETAIL_KEYS);
      const timestamps = TIMESTAMP_KEYS.flatMap((key) => textList(record[key]));
      if (!kind || (!detail && timestamps.length === 0)) continue;
      const sourceName = firstText(record, SOURCE_NAME_KEYS);
      const targetName = firstText(record, TARGET_NAME_KEYS);
      const note = { title: sourceName || targetName || "原片来源", detail, timestamps: [...new Set(timestamps)] };
      const names = [sourceName, targetName, firstText(record, ["assetId", "asset_id", "id"])];
      for (const name of new Set(names.map(normalizeAssetName).filter(Boolean))) {
        const key = `${kind}:${name}`;
        const known = notes.get(key);
        notes.set(key, known ? merge(known, note) : note);
      }
    }
  }
  return notes;
}

/** The note of an asset under any of its names. */
export function sourceNoteOf(
  notes: ReadonlyMap<string, RedrawSourceNote>,
  kind: RedrawAssetKind,
  names: readonly string[],
): RedrawSourceNote | null {
  for (const name of names) {
    const note = name ? notes.get(sourceNoteKey(kind, name)) : undefined;
    if (note) return note;
  }
  return null;
}
