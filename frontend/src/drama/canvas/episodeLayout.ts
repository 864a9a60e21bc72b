// Where the episode canvas puts its cards and which lines it draws: the pool
// of referenced assets on the left (split into what the prompt knew and what
// came after it), the group column, each group's revisions to its right, and
// the user's floating assets.
import type { Edge, Node } from "@xyflow/react";
import type { EpisodeAsset } from "../../canvas/media";
import type { Bounds } from "../../canvas/frame";
import type { EpisodeGroup } from "./episodeModel";
import { ASSET_CARD, GROUP_WIDTH, groupHeight, type LabelNodeData } from "./EpisodeNodes";
import { SUPPLEMENT_BOX } from "./SupplementNode";

export const GROUP_X = 1486;
export const GROUP_TOP = 72;
const NEWER_X = 888;
const SUMMARY = { width: 128, height: 24 };
const SUPPLEMENT_X = 1966;
const FLOATING = { width: 192, height: 180 };
const EMPTY_NOTE = { width: 352, height: 92 };
const EMPTY_BOUNDS: Bounds = { x: 0, y: 0, width: 2436, height: 980 };

export interface PoolItem {
  key: string;
  asset: EpisodeAsset;
  /** The ids of the shown groups that reference the asset. */
  groups: string[];
}

export interface FloatingAsset {
  id: string;
  asset: EpisodeAsset;
  x: number;
  y: number;
}

export interface EpisodeLayoutTexts {
  referencedAssets: string;
  currentAssets: string;
  newerAssets: string;
  noReferences: string;
  noGroups: string;
  loading: string;
}

export interface EpisodeLayoutInput {
  pool: readonly PoolItem[];
  visibleGroups: readonly EpisodeGroup[];
  activeGroup: EpisodeGroup | null;
  floating: readonly FloatingAsset[];
  loading: boolean;
  referencesOf(group: EpisodeGroup): EpisodeAsset[];
  isNewer(asset: EpisodeAsset): boolean;
  texts: EpisodeLayoutTexts;
  /** The data of each kind of card, with the canvas's handlers. */
  assetData(asset: EpisodeAsset, options: { muted: boolean; newer: boolean }): Record<string, unknown>;
  groupData(group: EpisodeGroup): Record<string, unknown>;
  supplementData(group: EpisodeGroup): Record<string, unknown>;
}

export interface EpisodeLayout {
  nodes: Node[];
  edges: Edge[];
  startBounds: Bounds;
  /** Top of each shown group in the column. */
  groupTops: Map<string, number>;
}

const label = (id: string, x: number, y: number, text: string, width: number): Node => ({
  id,
  type: "label",
  position: { x, y },
  data: { text, width } satisfies LabelNodeData,
  draggable: false,
});

/** Where a shown group sits in the column, for the view to move onto it. */
export function groupBounds(layout: Pick<EpisodeLayout, "groupTops">, group: EpisodeGroup): Bounds | null {
  const top = layout.groupTops.get(group.id);
  return top === undefined ? null : { x: GROUP_X, y: top, width: GROUP_WIDTH, height: groupHeight(group.shots.length) };
}

export function buildEpisodeNodes(input: EpisodeLayoutInput): EpisodeLayout {
  const { pool, activeGroup, texts } = input;
  const nodes: Node[] = [];
  const edges: Edge[] = [];
  nodes.push(label("episode-reference-section-label", 0, 0, `${texts.referencedAssets} (${pool.length})`, 576));

  const newer = pool.filter((item) => input.isNewer(item.asset));
  const current = pool.filter((item) => !input.isNewer(item.asset));
  const place = (list: readonly PoolItem[], columns: number, x0: number, y0: number, isNewer: boolean) =>
    list.forEach((item, i) => {
      nodes.push({
        id: `episode-reference:${item.key}`,
        type: "asset",
        position: { x: x0 + (i % columns) * 216, y: y0 + Math.floor(i / columns) * 220 },
        data: input.assetData(item.asset, {
          muted: activeGroup !== null && !item.groups.includes(activeGroup.id),
          newer: isNewer,
        }),
        width: ASSET_CARD.width,
        height: ASSET_CARD.height,
      });
      for (const groupId of item.groups) {
        const lit = activeGroup?.id === groupId;
        edges.push({
          id: `reference:${item.key}->${groupId}`,
          source: `episode-reference:${item.key}`,
          target: `episode-group:${groupId}`,
          className: lit ? "episode-edge-active" : activeGroup ? "episode-edge-muted" : "",
          style: { strokeWidth: lit ? 2.5 : 1.5, opacity: activeGroup && !lit ? 0.25 : 1 },
        });
      }
    });
  if (newer.length > 0) {
    nodes.push(label("episode-reference-current-label", 0, 42, `${texts.currentAssets} (${current.length})`, 840));
    nodes.push(label("episode-reference-newer-label", NEWER_X, 42, `${texts.newerAssets} (${newer.length})`, 408));
    place(current, 4, 0, 92, false);
    place(newer, 2, NEWER_X, 92, true);
  } else place(pool, 6, 0, 72, false);
  if (pool.length === 0)
    nodes.push({
      ...label("episode-reference-empty", 0, GROUP_TOP, texts.noReferences, EMPTY_NOTE.width),
      height: EMPTY_NOTE.height,
    });

  let y = GROUP_TOP;
  const groupTops = new Map<string, number>();
  for (const group of input.visibleGroups) {
    groupTops.set(group.id, y);
    const height = groupHeight(group.shots.length);
    const references = input.referencesOf(group);
    if (group.id === activeGroup?.id && references.length > 0) {
      nodes.push({
        id: `episode-summary:${group.id}`,
        type: "summary",
        position: { x: GROUP_X - (SUMMARY.width + 48), y: y + height / 2 - SUMMARY.height / 2 },
        data: { text: `${texts.referencedAssets} ${references.length}`, width: SUMMARY.width } satisfies LabelNodeData,
        draggable: false,
        selectable: false,
      });
    }
    nodes.push({
      id: `episode-group:${group.id}`,
      type: "group",
      position: { x: GROUP_X, y },
      data: input.groupData(group),
      width: GROUP_WIDTH,
      height,
    });
    if (group.supplements.length > 0) {
      nodes.push({
        id: `episode-supplements:${group.id}`,
        type: "supplement",
        position: { x: SUPPLEMENT_X, y: y + 38 },
        data: input.supplementData(group),
        width: SUPPLEMENT_BOX.width,
        height: SUPPLEMENT_BOX.height,
        draggable: false,
      });
      edges.push({
        id: `supplement:${group.id}`,
        source: `episode-group:${group.id}`,
        target: `episode-supplements:${group.id}`,
        style: { strokeDasharray: "4 4", opacity: activeGroup && activeGroup.id !== group.id ? 0.25 : 1 },
      });
    }
    y += height + 42;
  }
  if (input.visibleGroups.length === 0)
    nodes.push({
      ...label("episode-groups-empty", GROUP_X, GROUP_TOP, input.loading ? texts.loading : texts.noGroups, 352),
      height: EMPTY_NOTE.height,
    });

  for (const item of input.floating) {
    nodes.push({
      id: item.id,
      type: "asset",
      position: { x: item.x, y: item.y },
      data: input.assetData(item.asset, { muted: false, newer: input.isNewer(item.asset) }),
      width: FLOATING.width,
      height: FLOATING.height,
    });
  }

  const first = input.visibleGroups[0];
  const startBounds = first
    ? groupBounds({ groupTops }, first)!
    : pool.length > 0
      ? { x: 0, y: 72, width: ASSET_CARD.width, height: ASSET_CARD.height }
      : EMPTY_BOUNDS;
  return { nodes, edges, startBounds, groupTops };
}

/** The assets of the shown groups, each once, in order of first appearance. */
export function referencePool(
  groups: readonly EpisodeGroup[],
  referencesOf: (group: EpisodeGroup) => EpisodeAsset[],
  keyOf: (asset: EpisodeAsset) => string,
): PoolItem[] {
  const byKey = new Map<string, PoolItem>();
  for (const group of groups) {
    for (const asset of referencesOf(group)) {
      const key = keyOf(asset);
      const item = byKey.get(key) ?? { key, asset, groups: [] };
      item.groups.push(group.id);
      byKey.set(key, item);
    }
  }
  return [...byKey.values()];
}

/** Floating assets laid out again on the reset grid, three to a row. */
export const resetFloatingGrid = (list: readonly FloatingAsset[]): FloatingAsset[] =>
  list.map((item, i) => ({ ...item, x: 160 + (i % 3) * 220, y: 120 + Math.floor(i / 3) * 220 }));
