// Where the drama asset canvas puts its cards: characters five to a row,
// scenes and props in rows below them, wardrobes above their character.
import { assetNameKey } from "../../canvas/names";
import type { DramaAssetModel, DramaCharacter, DramaWardrobe } from "../assetModel";

export const CHARACTER_NODE = { width: 1248, height: 310 };
export const PLACE_NODE = { width: 336, height: 190 };
export const WARDROBE_NODE = { width: 336, height: 230 };
const PITCH = 1344;
const ROW = 440;

export interface Placed<T> {
  item: T;
  x: number;
  y: number;
}

export interface AssetLayout {
  characters: Placed<DramaCharacter>[];
  scenes: Placed<DramaAssetModel["scenes"][number]>[];
  props: Placed<DramaAssetModel["props"][number]>[];
  wardrobes: Placed<DramaWardrobe>[];
  /** Top of each section's row, for its label. */
  rows: { characters: number; scenes: number; props: number; wardrobes: number };
}

const sameName = (a: string, b: string) => assetNameKey(a) !== "" && assetNameKey(a) === assetNameKey(b);

export function layoutAssets(
  model: DramaAssetModel,
  visible: Record<keyof DramaAssetModel, ReadonlySet<string>>,
): AssetLayout {
  const characters = model.characters.filter((c) => visible.characters.has(c.id));
  const extra = ROW * (Math.max(1, Math.ceil(characters.length / 5)) - 1);
  const placedCharacters = characters.map((item, i) => ({
    item,
    x: PITCH * (i % 5),
    y: 320 + ROW * Math.floor(i / 5),
  }));
  const row = (list: DramaAssetModel["scenes"], y: number) => list.map((item, i) => ({ item, x: 378 * i, y }));

  // Each wardrobe sits in the column of its character; those without a shown
  // character get the next free slots after the characters.
  let nextSlot = characters.length;
  const perSlot = new Map<number, number>();
  const wardrobes = model.wardrobes
    .filter((w) => visible.wardrobes.has(w.id))
    .map((item) => {
      const owner = characters.findIndex((c) =>
        [c.name, ...c.lookupNames].some((name) => sameName(name, item.characterName)),
      );
      const slot = owner >= 0 ? owner : nextSlot++;
      const n = perSlot.get(slot) ?? 0;
      perSlot.set(slot, n + 1);
      return { item, x: PITCH * (slot % 5) + 378 * (n % 3), y: 258 * Math.floor(n / 3) };
    });
  return {
    characters: placedCharacters,
    scenes: row(
      model.scenes.filter((s) => visible.scenes.has(s.id)),
      760 + extra,
    ),
    props: row(
      model.props.filter((p) => visible.props.has(p.id)),
      1050 + extra,
    ),
    wardrobes,
    rows: { characters: 320, scenes: 760 + extra, props: 1050 + extra, wardrobes: 0 },
  };
}

/** Shown when nothing is stored: the characters of the first wardrobes first, five in all; four of each other kind. */
export function defaultVisibility(model: DramaAssetModel): Record<keyof DramaAssetModel, string[]> {
  const wardrobeOwners = model.wardrobes.slice(0, 4).map((w) => w.characterName);
  const owns = (c: DramaCharacter) =>
    wardrobeOwners.some((name) => [c.name, ...c.lookupNames].some((n) => sameName(n, name)));
  const characters = [...model.characters.filter(owns), ...model.characters.filter((c) => !owns(c))].slice(0, 5);
  const shownNames = characters.flatMap((c) => [c.name, ...c.lookupNames]);
  const wardrobes = model.wardrobes
    .filter((w) => !w.characterName || shownNames.some((n) => sameName(n, w.characterName)))
    .slice(0, 4);
  return {
    characters: characters.map((c) => c.id),
    wardrobes: wardrobes.map((w) => w.id),
    scenes: model.scenes.slice(0, 4).map((s) => s.id),
    props: model.props.slice(0, 4).map((p) => p.id),
  };
}
