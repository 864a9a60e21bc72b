// What the canvases remember across sessions in local storage: the drama asset
// canvas's viewport and which items and groups are shown. Values that cannot
// be read or have the wrong shape count as absent.
import { readStored, writeStored } from "../../shared/lib/storage";

const VIEWPORT_PREFIX = "mirevak.skillCanvas.dramaAssetViewport.v4";
const ITEM_VISIBILITY_PREFIX = "mirevak.skillCanvas.assetItemVisibility.v1";
const GROUP_VISIBILITY_PREFIX = "mirevak.skillCanvas.episodeGroupVisibility.v1";

export interface CanvasScope {
  id: string;
  path: string;
}

/** A project, or the key it is already known by (its id, else its path). */
type ScopeOf = CanvasScope | string;
const scopeOf = (scope: ScopeOf) => (typeof scope === "string" ? scope : scope.id || scope.path);
export const viewportKey = (scope: CanvasScope) => `${VIEWPORT_PREFIX}:${scopeOf(scope)}`;
export const itemVisibilityKey = (scope: ScopeOf, canvas: string) =>
  `${ITEM_VISIBILITY_PREFIX}:${scopeOf(scope)}:${canvas}`;
export const groupVisibilityKey = (scope: ScopeOf, suffix: string) =>
  `${GROUP_VISIBILITY_PREFIX}:${scopeOf(scope)}:${suffix}`;

/** A stored text read as JSON; an absent or unreadable text counts as nothing stored. */
export function parseStored(text: string | null): unknown {
  if (!text) return null;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return null;
  }
}

const readJson = (key: string) => parseStored(readStored(key));

export interface StoredViewport {
  left: number;
  top: number;
}

export function readStoredViewport(key: string): StoredViewport | null {
  const value = readJson(key) as Partial<StoredViewport> | null;
  if (typeof value !== "object" || value === null) return null;
  const { left, top } = value;
  if (typeof left !== "number" || typeof top !== "number" || !Number.isFinite(left) || !Number.isFinite(top)) {
    return null;
  }
  return { left, top };
}

/**
 * Stores the top-left corner of a graph viewport (x, y are the graph's
 * translation). The corner is kept as it is, also left of or above the
 * graph's origin: the section labels sit at negative x, and a corner clamped
 * to 0 would bring back a different view than the one left.
 */
export function writeStoredViewport(key: string, viewport: { x: number; y: number }): void {
  writeStored(key, JSON.stringify({ left: -viewport.x, top: -viewport.y }));
}

/** Keeps the texts of `list` that name known ids, each once; anything else is absent. */
export function knownIds(list: unknown, known: ReadonlySet<string>): string[] | null {
  if (!Array.isArray(list)) return null;
  const seen = new Set<string>();
  for (const item of list) if (typeof item === "string" && known.has(item)) seen.add(item);
  return [...seen];
}

/** The visible group ids of one episode in a stored text; a bare array is read as the list. */
export function storedGroupVisibility(text: string | null, known: ReadonlySet<string>): string[] | null {
  const value = parseStored(text);
  const list = Array.isArray(value) ? value : (value as { visible?: unknown } | null)?.visible;
  return knownIds(list, known);
}

export const readGroupVisibility = (key: string, known: ReadonlySet<string>) =>
  storedGroupVisibility(readStored(key), known);

export function writeGroupVisibility(key: string, visible: readonly string[]): void {
  writeStored(key, JSON.stringify({ visible }));
}

export type ItemKinds = "wardrobes" | "characters" | "scenes" | "props";
export type ItemVisibility = Record<ItemKinds, string[]>;

export function readItemVisibility(key: string, known: Record<ItemKinds, ReadonlySet<string>>): ItemVisibility | null {
  const visible = (readJson(key) as { visible?: Record<string, unknown> } | null)?.visible;
  if (typeof visible !== "object" || visible === null) return null;
  const result = {} as ItemVisibility;
  for (const kind of ["wardrobes", "characters", "scenes", "props"] as const) {
    result[kind] = knownIds(visible[kind], known[kind]) ?? [];
  }
  return result;
}

export function writeItemVisibility(key: string, visible: ItemVisibility): void {
  writeStored(key, JSON.stringify({ visible }));
}
