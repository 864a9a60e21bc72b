// Edits of an episode's video-prompt file when the user connects assets to
// groups or removes them: the reference list of each group is rewritten and
// renumbered, and the prompt's reference line follows it.
import { groupNumberOf, isAudioPath, isImagePath, isVideoPath, type EpisodeAsset } from "./media";
import { fileNameOf, normalizePath } from "./names";
import { firstText, isPlainObject, parseJsonOrNull, type JsonRecord } from "./tolerantJson";
import {
  ASSET_KIND_WORDS,
  GROUP_NAME_KEYS,
  GROUP_PROMPT_FIELDS,
  REFERENCE_LIST_KEYS,
  REFERENCE_NAME_KEYS,
  REFERENCE_PATH_KEYS,
} from "./documentKeys";
import { setJsonMembers, type JsonPath } from "../shared/lib/jsonEdit";

export interface ReferenceGroup {
  id: string;
  groupKey: string;
  groupLabel: string;
  groupNumber: number | null;
  references: EpisodeAsset[];
}

export interface RewriteGroupReferencesInput {
  asset: EpisodeAsset;
  content: string;
  group: ReferenceGroup | null;
  groups: readonly ReferenceGroup[];
  operation: "add" | "remove";
  seedMissingReferences?: boolean;
  updatePrompt?: boolean;
  /** The time written as `updated_at`, in milliseconds. */
  now?: number;
}

export interface RewriteGroupReferencesResult {
  changed: boolean;
  changedGroupIds: string[];
  content: string;
  prompt: string;
  promptsByGroupId: Record<string, string>;
}

const REFERENCE_LINE = "参考信息说明：";

type MediaType = "image" | "video" | "audio";
const mediaTypeOfPath = (path: string): MediaType | null =>
  isImagePath(path) ? "image" : isVideoPath(path) ? "video" : isAudioPath(path) ? "audio" : null;
const asMediaType = (value: unknown): MediaType | null =>
  value === "image" || value === "video" || value === "audio" ? value : null;
const looseText = (text: string) => text.toLowerCase().replace(/[^\p{L}\p{N}]/gu, "");

interface Entry {
  key: string;
  value: JsonRecord;
  /** Where the entry lies in the document. */
  path: JsonPath;
}

function looksLikeGroup(record: JsonRecord): boolean {
  return (
    GROUP_PROMPT_FIELDS.some((key) => typeof record[key] === "string" && record[key] !== "") ||
    REFERENCE_LIST_KEYS.some((key) => Array.isArray(record[key])) ||
    GROUP_NAME_KEYS.slice(0, 4).some((key) => firstText(record, [key]) !== "")
  );
}

function entriesOf(document: unknown): Entry[] {
  const fromList = (list: unknown[], at: JsonPath) =>
    list.flatMap((value, index) =>
      isPlainObject(value) ? [{ key: String(index + 1), value, path: [...at, index] }] : [],
    );
  if (Array.isArray(document)) return fromList(document, []);
  if (!isPlainObject(document)) return [];
  if (Array.isArray(document.groups)) return fromList(document.groups, ["groups"]);
  if (looksLikeGroup(document)) return [{ key: "1", value: document, path: [] }];
  return Object.entries(document).flatMap(([key, value]) =>
    isPlainObject(value) ? [{ key, value, path: [key] }] : [],
  );
}

const entryName = (entry: Entry) => firstText(entry.value, GROUP_NAME_KEYS) || entry.key;

function entryMatches(entry: Entry, group: ReferenceGroup): boolean {
  const name = entryName(entry);
  const number = groupNumberOf(name) ?? groupNumberOf(entry.key);
  if (group.groupNumber !== null && number === group.groupNumber) return true;
  const text = looseText(`${name} ${entry.key}`);
  return [group.groupKey, group.groupLabel, group.id].some((candidate) => {
    const wanted = looseText(candidate);
    return wanted !== "" && text.includes(wanted);
  });
}

/** The file a reference record names, without an "Asset:/" prefix. */
export function referencePathOf(record: JsonRecord): string {
  return normalizePath(firstText(record, REFERENCE_PATH_KEYS).replace(/^Asset:\//i, ""));
}

const assetPath = (asset: EpisodeAsset) => normalizePath(asset.media?.path ?? asset.path ?? "");

/** The reference record written for an asset. */
export function referenceRecordOf(asset: EpisodeAsset): JsonRecord {
  const path = assetPath(asset);
  const mediaType = mediaTypeOfPath(path);
  const name = asset.name || asset.media?.name || fileNameOf(path);
  return {
    kind: asset.kind,
    name,
    path,
    reference_subtype: asset.detail || asset.media?.label || ASSET_KIND_WORDS[asset.kind] || ASSET_KIND_WORDS.asset,
    media_type: mediaType,
    reference_media_type: mediaType,
    requires_asset: mediaType === "image" || mediaType === "video",
    voice_role_name: mediaType === "audio" ? name : "",
    voice_source: "",
  };
}

function namesAsset(record: JsonRecord, asset: EpisodeAsset): boolean {
  const path = assetPath(asset).toLowerCase();
  if (path && referencePathOf(record).toLowerCase() === path) return true;
  const name = looseText(firstText(record, REFERENCE_NAME_KEYS));
  if (!name || name !== looseText(asset.name)) return false;
  const kind = firstText(record, ["kind"]);
  return kind === "" || kind === asset.kind;
}

/** Drops unusable and repeated records and numbers each media type's tokens from 1. */
export function renumberReferences(records: readonly JsonRecord[]): JsonRecord[] {
  const seen = new Set<string>();
  const counts: Record<MediaType, number> = { image: 0, video: 0, audio: 0 };
  const prefix: Record<MediaType, string> = { image: "image_", video: "video_", audio: "audio_" };
  return records.flatMap((record) => {
    const path = referencePathOf(record);
    const mediaType =
      asMediaType(record.media_type) ?? asMediaType(record.reference_media_type) ?? mediaTypeOfPath(path);
    if (!path || !mediaType) return [];
    const key = `${firstText(record, ["kind"])}\n${path.toLowerCase()}`;
    if (seen.has(key)) return [];
    seen.add(key);
    counts[mediaType] += 1;
    return [
      {
        ...record,
        path,
        media_type: mediaType,
        reference_media_type: mediaType,
        image_token: `${prefix[mediaType]}${counts[mediaType]}`,
        name: firstText(record, ["name"]) || fileNameOf(path),
        requires_asset: typeof record.requires_asset === "boolean" ? record.requires_asset : mediaType !== "audio",
      },
    ];
  });
}

function referenceClause(record: JsonRecord): string {
  const token = String(record.image_token);
  const number = token.slice(token.indexOf("_") + 1);
  const name = firstText(record, ["name"]);
  if (record.media_type === "video") {
    const label = `视频${number}`;
    return `${label}是（角色：${name}，角色音色要与${label}保持一致，但台词不要用${label}中的）`;
  }
  if (record.media_type === "audio") {
    const narrator = record.kind === "narrator" || record.reference_subtype === "旁白说话声音";
    const speaker = firstText(record, ["voice_role_name"]) || name;
    return `音频${number}是（${narrator ? "旁白：" : "角色："}${speaker} 的说话声音，只参考音色不要重复音频中的台词。）`;
  }
  const kindLabel =
    record.kind === "character"
      ? "角色："
      : record.kind === "scene"
        ? "场景："
        : record.kind === "prop"
          ? "道具："
          : "参考图：";
  return `图${number}是（${kindLabel}${name}）`;
}

/** The line that tells the video model what each numbered reference is. */
export function referenceLineOf(records: readonly JsonRecord[]): string {
  return `${REFERENCE_LINE}${records.map(referenceClause).join("；")}`;
}

function rewritePrompt(prompt: string, records: readonly JsonRecord[]): string {
  const line = records.length > 0 ? referenceLineOf(records) : null;
  const lines = prompt.split("\n");
  const at = lines.findIndex((text) => text.startsWith(REFERENCE_LINE));
  if (at >= 0) {
    if (line === null) lines.splice(at, 1);
    else lines[at] = line;
    return lines.join("\n");
  }
  if (line === null) return prompt;
  return prompt ? `${line}\n${prompt}` : line;
}

const groupCode = (group: ReferenceGroup | undefined, entry: Entry) =>
  group?.groupNumber ? `GROUP${String(group.groupNumber).padStart(2, "0")}` : entryName(entry);

export function rewriteGroupReferences(input: RewriteGroupReferencesInput): RewriteGroupReferencesResult {
  const { asset, content, group, groups, operation } = input;
  const updatePrompt = input.updatePrompt ?? true;
  const unchanged: RewriteGroupReferencesResult = {
    changed: false,
    changedGroupIds: [],
    content,
    prompt: "",
    promptsByGroupId: {},
  };
  const document = parseJsonOrNull(content);
  if (document === null) return unchanged;

  const changedGroupIds: string[] = [];
  const promptsByGroupId: Record<string, string> = {};
  // Changed entries are edited in the file's own text, so key order, spacing
  // and number lexemes of everything else stay as the agent wrote them.
  let text = content;
  let givenPrompt = "";
  for (const entry of entriesOf(document)) {
    const target = group
      ? entryMatches(entry, group)
        ? group
        : undefined
      : groups.find((g) => entryMatches(entry, g));
    if (!target) continue;
    const promptField = GROUP_PROMPT_FIELDS.find((key) => trimmed(entry.value[key]) !== "") ?? "prompt";
    const oldPrompt = typeof entry.value[promptField] === "string" ? (entry.value[promptField] as string) : "";
    const listKey = REFERENCE_LIST_KEYS.find((key) => Array.isArray(entry.value[key]));
    const oldRecords = listKey ? (entry.value[listKey] as unknown[]).filter(isPlainObject) : [];
    let records: JsonRecord[] =
      listKey === undefined && input.seedMissingReferences ? target.references.map(referenceRecordOf) : oldRecords;
    if (operation === "add") {
      // An asset already referenced keeps its place, so connecting it again writes nothing.
      const present = records.some((record) => namesAsset(record, asset) && referencePathOf(record) !== "");
      if (assetPath(asset) && !present) {
        records = [...records.filter((record) => !namesAsset(record, asset)), referenceRecordOf(asset)];
      }
    } else {
      records = records.filter((record) => !namesAsset(record, asset));
    }
    const renumbered = renumberReferences(records);
    const newPrompt = updatePrompt ? rewritePrompt(oldPrompt, renumbered) : oldPrompt;
    if (group) givenPrompt = newPrompt;
    const referencesChanged = JSON.stringify(renumbered) !== JSON.stringify(listKey ? entry.value[listKey] : []);
    if (newPrompt === oldPrompt && !referencesChanged) continue;
    const edits: [string, unknown][] = [["reference_asset_infos", renumbered]];
    if (updatePrompt) edits.push([promptField, newPrompt]);
    edits.push(["updated_at", input.now ?? Date.now()]);
    const edited = setJsonMembers(text, edits, entry.path);
    if (!edited.ok) return unchanged;
    text = edited.text;
    const id = group ? group.id : groupCode(target, entry);
    changedGroupIds.push(id);
    promptsByGroupId[id] = newPrompt;
  }
  if (changedGroupIds.length === 0) return { ...unchanged, prompt: givenPrompt };
  return {
    changed: true,
    changedGroupIds,
    content: text.endsWith("\n") ? text : `${text}\n`,
    prompt: givenPrompt,
    promptsByGroupId,
  };
}

const trimmed = (value: unknown) => (typeof value === "string" ? value.trim() : "");
