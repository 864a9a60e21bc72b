// Where the redraw asset canvas puts its sections and nodes, in canvas units.
import type { RedrawAssetModel, RedrawAssetSection } from "./assetModel";
import { unmeasured, type MeasuredHeight } from "./measured";

export const ASSET_NODE_WIDTH = 544;
const STEP = 544 + 48;
const WARDROBE_ROW = 250 + 32;
const MIN_HEIGHT = 250;
const CHARACTER_HEIGHT = 390;

export interface PlacedNode {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface AssetLayout {
  labels: (PlacedNode & { section: RedrawAssetSection; empty: boolean })[];
  assets: (PlacedNode & { section: RedrawAssetSection })[];
}

/**
 * Characters in a row; wardrobes in columns above their character (an
 * unlinked one opens a column after the last character); scenes 470 below
 * the characters, props 160 below the tallest scene as drawn. A section that
 * has assets but shows none is left out.
 */
export function layoutRedrawAssets(
  model: RedrawAssetModel,
  visible: RedrawAssetModel,
  links: ReadonlyMap<string, string>,
  measured: MeasuredHeight = unmeasured,
): AssetLayout {
  const heightOf = (id: string, minimum: number) => Math.max(minimum, measured(id) ?? 0);
  const layout: AssetLayout = { labels: [], assets: [] };
  const characterColumn = new Map(visible.characters.map((asset, i) => [asset.id, i]));
  const columns = new Map<number, number>();
  let extra = visible.characters.length;
  const wardrobeSpots = visible.wardrobes.map((asset) => {
    const linked = links.get(asset.id);
    const column = linked !== undefined && characterColumn.has(linked) ? characterColumn.get(linked)! : extra++;
    const row = columns.get(column) ?? 0;
    columns.set(column, row + 1);
    return { asset, column, row };
  });
  const rows = Math.max(0, ...columns.values());
  const charactersY = rows > 0 ? rows * 250 + (rows - 1) * 32 + 140 : model.wardrobes.length === 0 ? 238 : 0;
  const scenesY = charactersY + 470;
  const tallestScene = Math.max(MIN_HEIGHT, ...visible.scenes.map((asset) => heightOf(asset.id, MIN_HEIGHT)));
  const propsY = scenesY + tallestScene + 160;

  const place = (section: RedrawAssetSection, y: number, height: number) => {
    if (model[section].length > 0 && visible[section].length === 0) return;
    const firstY = section === "wardrobes" ? 0 : y;
    layout.labels.push({
      id: `redraw-section:${section}`,
      section,
      empty: model[section].length === 0,
      x: -48,
      y: firstY - 72,
      width: 520,
      height: model[section].length === 0 ? 170 : 70,
    });
    if (section === "wardrobes") {
      for (const { asset, column, row } of wardrobeSpots) {
        layout.assets.push({
          id: asset.id,
          section,
          x: column * STEP,
          y: row * WARDROBE_ROW,
          width: ASSET_NODE_WIDTH,
          height: heightOf(asset.id, MIN_HEIGHT),
        });
      }
      return;
    }
    visible[section].forEach((asset, i) =>
      layout.assets.push({
        id: asset.id,
        section,
        x: i * STEP,
        y,
        width: ASSET_NODE_WIDTH,
        height: heightOf(asset.id, height),
      }),
    );
  };
  if (model.wardrobes.length > 0) place("wardrobes", 0, MIN_HEIGHT);
  place("characters", charactersY, CHARACTER_HEIGHT);
  place("scenes", scenesY, MIN_HEIGHT);
  place("props", propsY, MIN_HEIGHT);
  return layout;
}
