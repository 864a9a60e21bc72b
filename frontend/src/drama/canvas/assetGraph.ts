// The drama asset canvas as nodes and lines: a labelled row per kind, each
// card at its place in the layout, and a dashed line from every shown
// wardrobe down to its shown character.
import { Position, type Edge, type Node } from "@xyflow/react";
import type { Bounds, ItemKinds, ItemVisibility } from "../../canvas/frame";
import { assetNameKey } from "../../canvas/names";
import type { DramaAssetModel, DramaCharacter, DramaPlaceAsset, DramaWardrobe } from "../assetModel";
import type { SectionNodeData } from "./AssetNodes";
import { CHARACTER_NODE, layoutAssets, PLACE_NODE, WARDROBE_NODE } from "./assetLayout";
import { NARRATOR_NODE } from "./NarratorNode";

export interface AssetGraphInput {
  model: DramaAssetModel;
  visible: ItemVisibility;
  /** Whether a character is drawn as the narrator's voice node (commentary projects). */
  isNarratorNode(character: DramaCharacter): boolean;
  /** The label of a kind's row: its name, the counts, and the note of an empty kind. */
  sectionText(kind: ItemKinds, shown: number, total: number): SectionNodeData;
  wardrobeData(item: DramaWardrobe): Record<string, unknown>;
  characterData(item: DramaCharacter): Record<string, unknown>;
  narratorData(item: DramaCharacter): Record<string, unknown>;
  placeData(item: DramaPlaceAsset, kind: "scenes" | "props"): Record<string, unknown>;
}

export interface AssetGraph {
  nodes: Node[];
  edges: Edge[];
  startBounds: Bounds | null;
}

/** Whether a wardrobe belongs to a character: its character's name is one of the character's names. */
export const wardrobeOwnedBy = (wardrobe: DramaWardrobe, character: DramaCharacter) => {
  const owner = assetNameKey(wardrobe.characterName);
  return owner !== "" && [character.name, ...character.lookupNames].some((name) => assetNameKey(name) === owner);
};

export function buildAssetGraph(input: AssetGraphInput): AssetGraph {
  const { model, visible } = input;
  const layout = layoutAssets(model, {
    characters: new Set(visible.characters),
    scenes: new Set(visible.scenes),
    props: new Set(visible.props),
    wardrobes: new Set(visible.wardrobes),
  });
  const nodes: Node[] = [];
  const section = (kind: ItemKinds, y: number, show: boolean) => {
    if (!show) return;
    nodes.push({
      id: `section:${kind}`,
      type: "section",
      position: { x: -48, y: y - 72 },
      data: input.sectionText(kind, visible[kind].length, model[kind].length),
      draggable: false,
    });
  };

  section("wardrobes", layout.rows.wardrobes, layout.wardrobes.length > 0);
  for (const { item, x, y } of layout.wardrobes) {
    nodes.push({
      id: item.id,
      type: "place",
      position: { x, y },
      width: WARDROBE_NODE.width,
      initialHeight: WARDROBE_NODE.height,
      // The line to the character leaves the card's bottom.
      sourcePosition: Position.Bottom,
      data: input.wardrobeData(item),
    });
  }

  section("characters", layout.rows.characters, model.characters.length === 0 || layout.characters.length > 0);
  for (const { item, x, y } of layout.characters) {
    const narrator = input.isNarratorNode(item);
    nodes.push({
      id: item.id,
      type: narrator ? "narrator" : "character",
      position: { x, y },
      width: narrator ? NARRATOR_NODE.width : CHARACTER_NODE.width,
      initialHeight: narrator ? NARRATOR_NODE.height : CHARACTER_NODE.height,
      // The line from a wardrobe above arrives at the card's top.
      targetPosition: Position.Top,
      data: narrator ? input.narratorData(item) : input.characterData(item),
    });
  }

  for (const [kind, placed, y] of [
    ["scenes", layout.scenes, layout.rows.scenes],
    ["props", layout.props, layout.rows.props],
  ] as const) {
    section(kind, y, model[kind].length === 0 || placed.length > 0);
    for (const { item, x, y: top } of placed) {
      nodes.push({
        id: item.id,
        type: "place",
        position: { x, y: top },
        width: PLACE_NODE.width,
        initialHeight: PLACE_NODE.height,
        data: input.placeData(item, kind),
      });
    }
  }

  const edges: Edge[] = layout.wardrobes.flatMap(({ item }) => {
    const owner = layout.characters.find(({ item: character }) => wardrobeOwnedBy(item, character));
    return owner
      ? [
          {
            id: `${item.id}->${owner.item.id}`,
            source: item.id,
            target: owner.item.id,
            className: "drama-wardrobe-character-connector",
            style: { strokeDasharray: "6 4" },
          },
        ]
      : [];
  });

  const label =
    ["characters", "scenes", "props", "wardrobes"]
      .map((kind) => nodes.find((node) => node.id === `section:${kind}`))
      .find(Boolean) ?? null;
  const startBounds = label ? { x: label.position.x, y: label.position.y, width: 520, height: 70 } : null;
  return { nodes, edges, startBounds };
}

/** The visibility after a change of one kind: a wardrobe shown brings its character along. */
export function changedVisibility(
  model: DramaAssetModel,
  visible: ItemVisibility,
  kind: ItemKinds,
  ids: string[],
): ItemVisibility {
  const next = { ...visible, [kind]: ids };
  if (kind !== "wardrobes") return next;
  const shown = model.wardrobes.filter((w) => ids.includes(w.id) && !visible.wardrobes.includes(w.id));
  const owners = model.characters.filter((c) => shown.some((w) => wardrobeOwnedBy(w, c))).map((c) => c.id);
  return { ...next, characters: [...new Set([...visible.characters, ...owners])] };
}
