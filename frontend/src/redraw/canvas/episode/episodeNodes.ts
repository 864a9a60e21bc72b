// The nodes and edges of the redraw episode canvas, from its groups, their
// placements and what the user selected.
import type { Edge, Node } from "@xyflow/react";
import type { TFunction } from "i18next";
import type { EpisodeGroup, EpisodeShot } from "../../../canvas/episodeGroup";
import type { EpisodeAsset } from "../../../canvas/media";
import type { EpisodeSupplement } from "../../../canvas/supplement/cards";
import { groupHeight, groupNodeId, type GroupPlacement } from "../model/episodeLayout";

const K = "agent.desktop.skillCanvas";
const E = `${K}.redrawEpisodeCanvas`;

export interface EpisodeNodeInput {
  t: TFunction;
  episodeCode: string;
  projectPath: string;
  references: readonly EpisodeAsset[];
  referencePlaces: readonly { x: number; y: number }[];
  newer: readonly boolean[];
  /** All groups of the episode, and the shown ones with their places. */
  groups: readonly EpisodeGroup[];
  shown: readonly EpisodeGroup[];
  placeOf: ReadonlyMap<string, GroupPlacement>;
  waiting: boolean;
  selectedGroupId: string | null;
  /** The references the selection holds: each offers to be disconnected. */
  connected: readonly EpisodeAsset[];
  /** While a storyboard is selected only image references can be wired. */
  storyboardSelected: boolean;
  pickupsOf(group: EpisodeGroup): EpisodeSupplement[];
  on: {
    openReference(asset: EpisodeAsset): void;
    disconnect(asset: EpisodeAsset): void;
    selectGroup(group: EpisodeGroup): void;
    openVideo(group: EpisodeGroup): void;
    openSourceVideo(group: EpisodeGroup): void;
    openSupplement(group: EpisodeGroup, shots: EpisodeShot[]): void;
    openStoryboard(group: EpisodeGroup): void;
    toggleVideo(group: EpisodeGroup): void;
    generateStoryboard(group: EpisodeGroup): void;
    playPickup(group: EpisodeGroup, supplement: EpisodeSupplement): void;
  };
}

const sameAsset = (a: EpisodeAsset, b: EpisodeAsset) =>
  a.id === b.id || (Boolean(a.media?.path || a.path) && (a.media?.path || a.path) === (b.media?.path || b.path));

const isImageReference = (asset: EpisodeAsset) => asset.kind !== "audio" && Boolean(asset.media?.path || asset.path);

const label = (id: string, x: number, y: number, title: string, count: number, width: number, region = false) => ({
  id,
  type: "episodeLabel",
  position: { x, y },
  draggable: false,
  data: { title, count, width, region },
});

const note = (id: string, x: number, text: string): Node => ({
  id,
  type: "episodeNote",
  position: { x, y: 72 },
  draggable: false,
  data: { text },
});

function labelNodes(input: EpisodeNodeInput): Node[] {
  const { t, references, newer, groups, shown, waiting } = input;
  const newerCount = newer.filter(Boolean).length;
  return [
    label("label|references", 0, 0, t(`${K}.episodeCanvas.referencedAssets`), references.length, 576),
    ...(newerCount > 0
      ? [
          label(
            "label|current",
            0,
            42,
            t(`${K}.episodeCanvas.promptCurrentAssets`),
            references.length - newerCount,
            840,
            true,
          ),
          label("label|newer", 888, 42, t(`${K}.episodeCanvas.postPromptAssets`), newerCount, 408, true),
        ]
      : []),
    ...(references.length === 0
      ? [note("note|references", 0, t(`${K}.episodeCanvas.${waiting ? "loading" : "noReferencedAssets"}`))]
      : []),
    ...(shown.length === 0
      ? [note("note|groups", 1934, waiting ? t(`${K}.episodeCanvas.loading`) : t(`${E}.noSegments`))]
      : []),
    label("label|storyboards", 1486, 0, t(`${E}.storyboards`), groups.length, 320),
    label("label|groups", 1934, 0, input.episodeCode, groups.length, 576),
  ];
}

function groupNodes(input: EpisodeNodeInput, group: EpisodeGroup): Node[] {
  const { t, projectPath, on } = input;
  const place = input.placeOf.get(group.id)!;
  const selected = input.selectedGroupId === group.id;
  const list: Node[] = [
    {
      id: groupNodeId(group.id),
      type: "episodeGroup",
      position: { x: place.group.x, y: place.group.y },
      data: {
        group,
        projectPath,
        selected: selected && !input.storyboardSelected,
        minHeight: groupHeight(group.shots.length),
        onSelect: () => on.selectGroup(group),
        onOpenVideo: () => on.openVideo(group),
        onOpenSourceVideo: () => on.openSourceVideo(group),
        onOpenSupplement: (shots: EpisodeShot[]) => on.openSupplement(group, shots),
      },
    },
  ];
  if (selected && group.references.length > 0) {
    list.push({
      id: `summary|${group.id}`,
      type: "episodeNote",
      // Above the group: the storyboard column leaves no room on its left.
      position: { x: place.group.x, y: place.group.y - 33 },
      draggable: false,
      selectable: false,
      data: { text: `${t(`${K}.episodeCanvas.referencedAssets`)} ${group.references.length}`, pill: true },
    });
  }
  if (group.storyboard) {
    list.push({
      id: `storyboard|${group.id}`,
      type: "episodeStoryboard",
      position: { x: place.storyboard.x, y: place.storyboard.y },
      data: {
        group,
        projectPath,
        selected: selected && input.storyboardSelected,
        onOpen: () => on.openStoryboard(group),
        onToggleVideo: () => on.toggleVideo(group),
        onGenerate: () => on.generateStoryboard(group),
      },
    });
  }
  const cards = input.pickupsOf(group);
  if (cards.length) {
    list.push({
      id: `pickups|${group.id}`,
      type: "episodePickups",
      position: { x: place.pickups.x, y: place.pickups.y },
      data: { cards, projectPath, onPlay: (supplement: EpisodeSupplement) => on.playPickup(group, supplement) },
    });
  }
  return list;
}

export function buildEpisodeNodes(input: EpisodeNodeInput): Node[] {
  const { references, referencePlaces, newer, projectPath, on } = input;
  return [
    ...labelNodes(input),
    ...references.map((asset, i) => ({
      id: `reference|${asset.id}`,
      type: "episodeReference",
      position: referencePlaces[i],
      data: {
        asset,
        projectPath,
        newer: newer[i],
        connectable: !input.storyboardSelected || isImageReference(asset),
        connected: input.connected.some((reference) => sameAsset(reference, asset)),
        onOpen: () => on.openReference(asset),
        onDisconnect: () => on.disconnect(asset),
      },
    })),
    ...input.shown.flatMap((group) => groupNodes(input, group)),
  ];
}

export function buildEpisodeEdges(input: EpisodeNodeInput, nodes: readonly Node[]): Edge[] {
  const { references, selectedGroupId } = input;
  return input.shown.flatMap((group) => {
    const selected = selectedGroupId === group.id;
    const style = selectedGroupId !== null && !selected ? { opacity: 0.25 } : undefined;
    const refEdges = (list: readonly EpisodeAsset[], target: string, muted: boolean) =>
      list.flatMap((reference) => {
        const match = references.find((asset) => sameAsset(reference, asset));
        return match
          ? [
              {
                id: `${target}<${match.id}`,
                source: `reference|${match.id}`,
                target,
                style: muted ? { opacity: 0.25 } : style,
              },
            ]
          : [];
      });
    return [
      // While the group's storyboard is the selection, its group's own wiring steps back.
      ...refEdges(group.references, `group|${group.id}`, selected && input.storyboardSelected),
      ...(group.storyboard ? refEdges(group.storyboard.references, `storyboard|${group.id}`, false) : []),
      ...(group.storyboard?.media && group.storyboard.usedForVideo
        ? [{ id: `sb>${group.id}`, source: `storyboard|${group.id}`, target: `group|${group.id}`, style }]
        : []),
      ...(nodes.some((node) => node.id === `pickups|${group.id}`)
        ? [{ id: `pk>${group.id}`, source: `group|${group.id}`, target: `pickups|${group.id}`, style }]
        : []),
    ];
  });
}
