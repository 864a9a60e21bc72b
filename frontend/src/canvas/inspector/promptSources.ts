// Where the prompt of a canvas item lives in the project's files, and how a
// saved prompt goes back there. Edits go through the JSON member editor, so
// the rest of the file keeps its own text.
import { GROUP_NAME_KEYS, GROUP_PROMPT_FIELDS, WARDROBE_PROMPT_KEYS } from "../documentKeys";
import type { CanvasMediaRef, EpisodeAsset } from "../media";
import { groupNumberOf } from "../media";
import { assetNameKey, stripExtension, fileNameOf, normalizePath } from "../names";
import { firstText, isPlainObject, parseJsonOrNull, recordNames, type JsonRecord } from "../tolerantJson";
import { setJsonMember, type JsonPath } from "../../shared/lib/jsonEdit";
import { standalonePromptPath } from "./standalonePrompt";

export type PromptKind =
  | "character-main"
  | "character-turnaround"
  | "character-video"
  | "character-voice"
  | "scene-image"
  | "prop-image"
  | "wardrobe-image"
  | "episode-group-video"
  | "group-storyboard-image";

export interface InspectorSelection {
  id: string;
  assetName: string;
  media: CanvasMediaRef | null;
  mediaLabel: string;
  promptKind: PromptKind;
  promptEnabled: boolean;
  /** The character's main image, the identity reference of a 3-view regeneration. */
  referenceMainImagePath?: string;
  /** The wardrobe character's 3-view or main image. */
  referenceImagePath?: string;
  /** How many identity pictures of the character exist (main and 3-view). */
  referenceImageCount?: number;
  /** The definition file that named the asset, searched first. */
  sourcePath?: string;
  episodeGroup?: {
    groupId: string;
    groupKey: string;
    groupLabel: string;
    groupNumber: number | null;
    promptText: string;
    /** The assets wired to the group on the canvas, named in the regeneration request. */
    connectedAssets?: EpisodeAsset[];
  };
  /** A redraw group storyboard, whose prompt the workflow script keeps. */
  storyboard?: { episode: string; group: string; prompt: string; usedForVideo: boolean };
  workflow?: "drama" | "redraw";
}

export interface PromptSource {
  path: string;
  target:
    | "record"
    | "direct"
    | "json-string"
    | "episode-group-record"
    | "group-storyboard-record"
    | "standalone-character-prompt";
  /** A plain text file, saved whole; JSON otherwise. */
  format?: "json" | "text";
  /** Where the record lies in the file. */
  at: JsonPath;
  field: string;
  /** False for a stand-alone prompt file that saving will create. */
  exists?: boolean;
}

const GENERAL = [
  "promptText",
  "prompt_text",
  "systemPrompt",
  "system_prompt",
  "prompt",
  "提示词",
  "生成提示词",
  "text",
  "video_prompt",
  "visual_prompt",
  "visualPrompt",
  "image_prompt",
  "imagePrompt",
  "image_generation_prompt",
  "imageGenerationPrompt",
];
export const PROMPT_FIELDS: Record<PromptKind, string[]> = {
  "character-main": [
    "main_image_prompt",
    "mainImagePrompt",
    "portrait_prompt",
    "portraitPrompt",
    "image_prompt",
    "imagePrompt",
    ...GENERAL,
  ],
  "character-turnaround": [
    "turnaround_prompt",
    "turnaroundPrompt",
    "three_view_prompt",
    "threeViewPrompt",
    "multi_view_prompt",
    "multiViewPrompt",
    ...GENERAL,
  ],
  "character-video": ["reference_video_prompt", "referenceVideoPrompt", "video_prompt", "videoPrompt", ...GENERAL],
  "character-voice": ["voice_prompt", "voicePrompt", "audio_prompt", "audioPrompt"],
  "wardrobe-image": [...WARDROBE_PROMPT_KEYS, "换装提示词", "换装图提示词", "image_prompt", "imagePrompt", ...GENERAL],
  "scene-image": ["image_prompt", "imagePrompt", "visual_prompt", "visualPrompt", ...GENERAL],
  "prop-image": ["image_prompt", "imagePrompt", "visual_prompt", "visualPrompt", ...GENERAL],
  "episode-group-video": GROUP_PROMPT_FIELDS,
  "group-storyboard-image": ["prompt"],
};

const filled = (record: JsonRecord, field: string) =>
  typeof record[field] === "string" && (record[field] as string).trim() !== "";

function selectionNames(selection: InspectorSelection): string[] {
  const names = [
    selection.assetName,
    selection.media?.name ?? "",
    stripExtension(fileNameOf(selection.media?.path ?? "")),
  ];
  return [...new Set(names.map(assetNameKey).filter((key) => key.length >= 2))];
}

function recordMatches(record: JsonRecord, wanted: readonly string[]): boolean {
  return recordNames(record).some((name) => {
    const key = assetNameKey(name);
    return key.length >= 2 && wanted.some((w) => w === key || w.includes(key) || key.includes(w));
  });
}

// Every object of a document with where it lies, depth first.
function* records(value: unknown, at: JsonPath = []): Generator<{ record: JsonRecord; at: JsonPath }> {
  if (Array.isArray(value)) {
    for (let i = 0; i < value.length; i += 1) yield* records(value[i], [...at, i]);
  } else if (isPlainObject(value)) {
    yield { record: value, at };
    for (const [key, member] of Object.entries(value)) yield* records(member, [...at, key]);
  }
}

function groupEntries(document: unknown): { key: string; record: JsonRecord; at: JsonPath }[] {
  const list = (items: unknown[], at: JsonPath) =>
    items.flatMap((record, i) => (isPlainObject(record) ? [{ key: String(i + 1), record, at: [...at, i] }] : []));
  if (Array.isArray(document)) return list(document, []);
  if (!isPlainObject(document)) return [];
  if (Array.isArray(document.groups)) return list(document.groups, ["groups"]);
  if (GROUP_NAME_KEYS.some((k) => k in document) || "prompt" in document)
    return [{ key: "1", record: document, at: [] }];
  return Object.entries(document).flatMap(([key, record]) =>
    isPlainObject(record) ? [{ key, record, at: [key] }] : [],
  );
}

const FINAL_PROMPT = /\.prompt\.txt$/i;

/** Whether a segment's final prompt file (EP01-GU03.prompt.txt) is the one of the selected group. */
function finalPromptMatches(path: string, selection: InspectorSelection): boolean {
  const group = selection.episodeGroup;
  if (!group) return false;
  const base = fileNameOf(normalizePath(path)).replace(FINAL_PROMPT, "");
  const key = assetNameKey(base);
  if (key !== "" && [group.groupKey, group.groupLabel, group.groupId].some((name) => assetNameKey(name) === key))
    return true;
  const number = groupNumberOf(base);
  return number !== null && number === group.groupNumber;
}

/** Whether a text or the file's path names the asset. */
const mentionsAsset = (texts: readonly string[], selection: InspectorSelection) => {
  const wanted = selectionNames(selection);
  return texts.some((text) => {
    const key = assetNameKey(text);
    return wanted.some((name) => key.includes(name));
  });
};

/** The prompt of a selection in one file's text, with where it lies; null when the file does not hold it. */
export function findPrompt(
  path: string,
  content: string,
  selection: InspectorSelection,
): { text: string; source: PromptSource } | null {
  const standalone = standalonePromptPath(selection);
  if (standalone !== "" && normalizePath(path) === standalone)
    return { text: content, source: standaloneSource(standalone, true) };
  if (FINAL_PROMPT.test(path))
    return finalPromptMatches(path, selection)
      ? { text: content, source: { path, target: "direct", format: "text", at: [], field: "" } }
      : null;
  const document = parseJsonOrNull(content);
  if (document === null) return null;
  if (typeof document === "string")
    return !selection.episodeGroup && mentionsAsset([document, path], selection)
      ? { text: document, source: { path, target: "json-string", at: [], field: "" } }
      : null;
  const group = selection.episodeGroup;
  if (group) {
    const wanted = assetNameKey(group.groupKey || group.groupLabel);
    const entry = groupEntries(document).find(({ key, record }) => {
      const name = firstText(record, GROUP_NAME_KEYS) || key;
      const number = groupNumberOf(name) ?? groupNumberOf(key);
      return (
        (group.groupNumber !== null && number === group.groupNumber) || (wanted !== "" && assetNameKey(name) === wanted)
      );
    });
    if (!entry) return null;
    const text =
      typeof entry.record.prompt === "string"
        ? entry.record.prompt
        : firstText(entry.record, PROMPT_FIELDS["episode-group-video"]);
    return { text, source: { path, target: "episode-group-record", at: entry.at, field: "prompt" } };
  }
  const fields = PROMPT_FIELDS[selection.promptKind];
  const wanted = selectionNames(selection);
  let firstMatch: { record: JsonRecord; at: JsonPath } | null = null;
  for (const candidate of records(document)) {
    if (!recordMatches(candidate.record, wanted)) continue;
    firstMatch ??= candidate;
    const field = fields.find((f) => filled(candidate.record, f));
    if (field)
      return { text: candidate.record[field] as string, source: { path, target: "record", at: candidate.at, field } };
  }
  // A file that is itself the asset's prompt document keeps the prompt at its top.
  if (isPlainObject(document)) {
    const field = fields.find((f) => filled(document, f));
    if (field && mentionsAsset([document[field] as string, path], selection))
      return { text: document[field] as string, source: { path, target: "direct", at: [], field } };
  }
  if (!firstMatch) return null;
  return { text: "", source: { path, target: "record", at: firstMatch.at, field: fields[0] } };
}

export const standaloneSource = (path: string, exists: boolean): PromptSource => ({
  path,
  target: "standalone-character-prompt",
  at: [],
  field: "",
  exists,
});

export type PromptSave = { ok: true; content: string } | { ok: false; error: string };

/** The file's text with the prompt replaced; fails when the file no longer holds the record. */
export function savePrompt(
  content: string,
  source: PromptSource,
  selection: InspectorSelection,
  text: string,
): PromptSave {
  if (source.target === "standalone-character-prompt" || source.format === "text") return { ok: true, content: text };
  if (parseJsonOrNull(content) === null) return { ok: false, error: "Prompt source is not valid JSON." };
  if (source.target === "json-string") return { ok: true, content: `${JSON.stringify(text)}\n` };
  if (source.target === "direct") {
    const edited = setJsonMember(content, source.field, text);
    if (!edited.ok) return { ok: false, error: edited.error };
    return { ok: true, content: edited.text.endsWith("\n") ? edited.text : `${edited.text}\n` };
  }
  const found = findPrompt(source.path, content, selection);
  if (!found) return { ok: false, error: "Prompt source did not match the selected asset." };
  const edited = setJsonMember(content, source.field, text, found.source.at);
  if (!edited.ok) return { ok: false, error: edited.error };
  return { ok: true, content: edited.text.endsWith("\n") ? edited.text : `${edited.text}\n` };
}

/** The first record of a definition file that names the selection; null when none does. */
export function definitionRecordOf(content: string, selection: InspectorSelection): JsonRecord | null {
  const document = parseJsonOrNull(content);
  if (document === null || selection.episodeGroup) return null;
  const wanted = selectionNames(selection);
  for (const { record } of records(document)) if (recordMatches(record, wanted)) return record;
  return null;
}
