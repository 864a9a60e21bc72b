// Where the redraw episode canvas puts its nodes, in canvas units.
import { unmeasured, type MeasuredHeight } from "./measured";

export const EPISODE_COLUMNS = { references: 0, storyboards: 1486, groups: 1934, pickups: 2414 } as const;
const GROUP_TOP = 72;
const GROUP_GAP = 42;

export const groupHeight = (shotCount: number) => 500 + 36 * Math.max(0, Math.ceil(shotCount / 2) - 2);

export interface GroupPlacement {
  id: string;
  group: { x: number; y: number; width: number; height: number };
  storyboard: { x: number; y: number; width: number; height: number };
  pickups: { x: number; y: number; width: number; height: number };
}

/** The group node's id on the episode canvas. */
export const groupNodeId = (groupId: string) => `group|${groupId}`;

/**
 * Groups stack down the group column, each at least as tall as its shots
 * need and as tall as it was drawn; each storyboard and pickup node follows
 * its group.
 */
export function placeGroups(
  groups: readonly { id: string; shotCount: number }[],
  measured: MeasuredHeight = unmeasured,
): GroupPlacement[] {
  let y = GROUP_TOP;
  return groups.map(({ id, shotCount }) => {
    const height = Math.max(groupHeight(shotCount), measured(groupNodeId(id)) ?? 0);
    const placement = {
      id,
      group: { x: EPISODE_COLUMNS.groups, y, width: 352, height },
      storyboard: { x: EPISODE_COLUMNS.storyboards, y: y + 98, width: 320, height: 250 },
      pickups: { x: EPISODE_COLUMNS.pickups, y: y + 38, width: 420, height: 184 },
    };
    y += height + GROUP_GAP;
    return placement;
  });
}

/** Reference nodes: six columns, or current in four and newer in two beside them when split. */
export function placeReferences(count: number, newer: readonly boolean[] = []): { x: number; y: number }[] {
  const split = newer.some(Boolean);
  if (!split) return Array.from({ length: count }, (_, i) => ({ x: (i % 6) * 216, y: 72 + Math.floor(i / 6) * 220 }));
  let current = 0;
  let late = 0;
  return Array.from({ length: count }, (_, i) => {
    if (newer[i]) {
      const n = late++;
      return { x: 888 + (n % 2) * 216, y: 92 + Math.floor(n / 2) * 220 };
    }
    const n = current++;
    return { x: (n % 4) * 216, y: 92 + Math.floor(n / 4) * 220 };
  });
}
