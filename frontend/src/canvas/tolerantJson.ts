// Tolerant readers for the JSON documents the workflow skills write: shapes
// vary between skill versions, so every reader accepts what it can and
// yields an empty value for the rest instead of failing.

import { isPlainObject, parseJsonText } from "../shared/lib/projectPath";
import { ALIAS_KEYS, RECORD_NAME_KEYS } from "./documentKeys";

export type JsonRecord = Record<string, unknown>;

export function parseJsonOrNull(text: string): unknown {
  if (!text.trim()) return null;
  try {
    return parseJsonText(text);
  } catch {
    return null;
  }
}

export { isPlainObject };

export function trimmedText(value: unknown): string {
  return typeof value === "string" ? value.trim() : "";
}

function readableText(value: unknown): string {
  if (typeof value === "string") return value.trim();
  if (typeof value === "number" || typeof value === "boolean") return String(value);
  return "";
}

export function firstText(record: JsonRecord, keys: readonly string[]): string {
  for (const key of keys) {
    const value = record[key];
    const text = Array.isArray(value) ? value.map(readableText).filter(Boolean).join("、") : readableText(value);
    if (text) return text;
  }
  return "";
}

export function textList(value: unknown): string[] {
  if (Array.isArray(value)) return value.map(readableText).filter(Boolean);
  if (typeof value === "string")
    return value
      .split(/[,，、]/)
      .map((part) => part.trim())
      .filter(Boolean);
  return [];
}

/** The names a record goes by, its primary name first. */
export function recordNames(record: JsonRecord): string[] {
  const names = [
    ...RECORD_NAME_KEYS.map((key) => readableText(record[key])),
    ...ALIAS_KEYS.flatMap((key) => textList(record[key])),
  ];
  return [...new Set(names.filter(Boolean))];
}

const TRUE_TEXTS = new Set(["true", "yes", "y", "1", "required", "fixed", "固定", "需要", "是"]);
const FALSE_TEXTS = new Set(["false", "no", "n", "0", "optional", "none", "不固定", "无需", "否"]);

export function booleanText(value: unknown): boolean | undefined {
  if (typeof value === "boolean") return value;
  if (value === 1) return true;
  if (value === 0) return false;
  if (typeof value !== "string") return undefined;
  const text = value.trim().toLowerCase();
  if (TRUE_TEXTS.has(text)) return true;
  if (FALSE_TEXTS.has(text)) return false;
  return undefined;
}

export type DefinitionKind = "character" | "scene" | "prop" | "wardrobe";

const SHARED_CONTAINERS = ["rows", "assetRows", "asset_rows", "assets"];
const CONTAINER_KEYS: Record<DefinitionKind, string[]> = {
  wardrobe: ["character_wardrobe", "characterWardrobe", "wardrobes", "wardrobe", "costumes", "outfits"],
  scene: [...SHARED_CONTAINERS, "scenes", "scene_list", "sets", "set_list", "locations", "environments"],
  prop: [...SHARED_CONTAINERS, "props", "prop_assets", "propAssets", "prop_list", "items", "key_props"],
  character: [
    ...SHARED_CONTAINERS,
    "characters",
    "character_list",
    "roles",
    "role_list",
    "main_characters",
    "supporting_characters",
  ],
};

function objectsOf(values: unknown[]): JsonRecord[] {
  return values.filter(isPlainObject);
}

/** The records of a definition document, whatever container shape it uses. */
export function definitionRecords(document: unknown, kind: DefinitionKind): JsonRecord[] {
  if (Array.isArray(document)) return objectsOf(document);
  if (!isPlainObject(document)) return [];
  for (const key of CONTAINER_KEYS[kind]) {
    const value = document[key];
    if (Array.isArray(value)) return objectsOf(value);
    if (isPlainObject(value)) return objectsOf(Object.values(value));
  }
  if (recordNames(document).length > 0) return [document];
  const members = objectsOf(Object.values(document));
  return members.some((member) => recordNames(member).length > 0) ? members : [];
}
