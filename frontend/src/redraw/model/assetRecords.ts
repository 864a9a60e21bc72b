// Asset definitions and ignore lists of a redraw project: which files hold
// them, the records they contain and the names those records go by.
import type { WorkspaceEntry } from "../../bridge/records";
import { ALIAS_KEYS, RECORD_NAME_KEYS } from "../../canvas/documentKeys";
import { isPlainObject, parseJsonText } from "../../shared/lib/projectPath";
import type { RedrawPathContract } from "./pathContract";

export type AssetKind = "character" | "scene" | "prop";
export const assetKinds: AssetKind[] = ["character", "scene", "prop"];

type Json = Record<string, unknown>;

/** Loaded file texts by their workspace path. */
export type LoadedFiles = Record<string, string>;

/**
 * Trimmed, lower-case, without a short final extension, and with only
 * letters and digits of any script left.
 */
export function normalizeAssetName(name: string): string {
  return name
    .trim()
    .toLowerCase()
    .replace(/\.[\p{L}\p{N}]{2,5}$/u, "")
    .replace(/[^\p{L}\p{N}]/gu, "");
}

const textsOf = (value: unknown): string[] =>
  typeof value === "string"
    ? [value]
    : Array.isArray(value)
      ? value.filter((v): v is string => typeof v === "string")
      : [];

/** The names a record goes by (its texts, or lists of texts), without repeats. */
export function recordNames(record: Json): string[] {
  const names = [...RECORD_NAME_KEYS, ...ALIAS_KEYS]
    .flatMap((key) => textsOf(record[key]))
    .map((n) => n.trim())
    .filter((n) => n !== "");
  return [...new Set(names)];
}

const definitionRule: Record<AssetKind, string> = {
  character: "characterDefinitionPath",
  scene: "sceneDefinitionPath",
  prop: "propDefinitionPath",
};
const definitionForms: Record<AssetKind, string[]> = {
  character: ["角色/角色定义.json", "characters/character-definitions.json"],
  scene: ["场景/场景定义.json", "scenes/scene-definitions.json"],
  prop: ["道具/道具定义.json", "props/prop-definitions.json"],
};

export function definitionCandidates(kind: AssetKind, contract: RedrawPathContract): string[] {
  const [zh, en] = definitionForms[kind];
  return [
    contract.pathRules[definitionRule[kind]] ?? "",
    `目标资产/${zh}`,
    `target-assets/${en}`,
    `转绘后内容/目标资产/${zh}`,
    `转绘后内容/目标资产/资产/${zh}`,
  ].filter((p) => p !== "");
}

export const ignoredPreferred = (contract: RedrawPathContract): string[] =>
  [contract.pathRules.ignoredAssetsPath ?? "", "目标资产/已忽略资产.json", "target-assets/ignored-assets.json"].filter(
    (p) => p,
  );
export const ignoredFallbacks = [
  "转绘后内容/目标资产/已忽略资产.json",
  ".mirevak/runs/storyboard_missing_reference_ignores.json",
  ".mirevak/redraw/runs/storyboard_missing_reference_ignores.json",
  "assets/script/storyboard_missing_reference_ignores.json",
];

/** The form asset lookups compare: no "Asset:" prefix, forward slashes, lower case. */
export const lookupKey = (path: string): string =>
  path
    .trim()
    .replace(/^asset:\/*/i, "")
    .replace(/\\/g, "/")
    .replace(/^\.\//, "")
    .toLowerCase();

/** Finds present paths by their lookup form, returning the present path itself. */
export function presentPaths(paths: string[]): (candidate: string) => string | null {
  const byKey = new Map(paths.map((p) => [lookupKey(p), p]));
  return (candidate) => byKey.get(lookupKey(candidate)) ?? null;
}

export const entryPaths = (entries: WorkspaceEntry[]) => entries.filter((e) => !e.isDir).map((e) => e.path);

export function definitionFileOf(
  kind: AssetKind,
  contract: RedrawPathContract,
  present: (p: string) => string | null,
): string | null {
  for (const candidate of definitionCandidates(kind, contract)) {
    const found = present(candidate);
    if (found) return found;
  }
  return null;
}

export function ignoredFilesOf(contract: RedrawPathContract, present: (p: string) => string | null): string[] {
  const preferred = ignoredPreferred(contract)
    .map(present)
    .find((p) => p !== null);
  if (preferred) return [preferred];
  return ignoredFallbacks.map(present).filter((p): p is string => p !== null);
}

const recordListKeys: Record<AssetKind, string[]> = {
  character: ["characters", "character_list", "roles", "role_list", "main_characters", "supporting_characters"],
  scene: ["scenes", "scene_list", "sets", "set_list", "locations", "environments"],
  prop: ["props", "prop_assets", "propAssets", "prop_list", "items", "key_props"],
};

const objectElements = (value: unknown): Json[] =>
  Array.isArray(value)
    ? value.filter(isPlainObject)
    : isPlainObject(value)
      ? Object.values(value).filter(isPlainObject)
      : [];

export function parseJson(text: string | undefined): unknown {
  if (text === undefined) return undefined;
  try {
    return parseJsonText(text);
  } catch {
    return undefined;
  }
}

export function definitionRecords(kind: AssetKind, document: unknown): Json[] {
  if (Array.isArray(document)) return document.filter(isPlainObject);
  if (!isPlainObject(document)) return [];
  const lists = ["rows", "assetRows", "asset_rows", "assets", ...recordListKeys[kind]];
  const records = lists.flatMap((key) => objectElements(document[key]));
  if (records.length) return records;
  return recordNames(document).length ? [document] : [];
}

const ignoreFlags = ["ignored", "ignore", "excluded", "exclude", "skip", "isIgnored", "is_ignored"];
const ignoredStates = new Set(["ignored", "ignore", "skipped", "excluded", "已忽略"]);

export function isIgnoredRecord(record: Json): boolean {
  if (ignoreFlags.some((flag) => record[flag] === true)) return true;
  const state = typeof record.status === "string" ? record.status : record.state;
  return typeof state === "string" && ignoredStates.has(state.toLowerCase());
}

const ignoreListKeys: Record<AssetKind, string[]> = {
  character: ["character", "characters"],
  scene: ["scene", "scenes", "sets"],
  prop: ["prop", "props"],
};

/** Normalised ignored names per kind from the ignore files that were loaded. */
export function ignoredNames(contract: RedrawPathContract, files: LoadedFiles): Record<AssetKind, Set<string>> {
  const result = { character: new Set<string>(), scene: new Set<string>(), prop: new Set<string>() };
  for (const path of ignoredFilesOf(contract, presentPaths(Object.keys(files)))) {
    const doc = parseJson(files[path]);
    if (!isPlainObject(doc)) continue;
    for (const kind of assetKinds)
      for (const key of ignoreListKeys[kind])
        for (const name of textsOf(doc[key])) result[kind].add(normalizeAssetName(name));
  }
  for (const kind of assetKinds) result[kind].delete("");
  return result;
}
