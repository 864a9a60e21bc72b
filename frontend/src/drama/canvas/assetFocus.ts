// Where a focus request lands on the asset canvas: which asset it names and
// the view that shows that asset clear of the panels over the canvas.
import type { Bounds } from "../../canvas/frame";
import { clampZoom } from "../../canvas/frame/zoom";
import type { CanvasMediaRef } from "../../canvas/media";
import { normalizePath } from "../../canvas/names";
import type { DramaAssetModel, DramaCharacter } from "../assetModel";
import { normalizeAssetName } from "../semanticValues";

export type AssetKind = "characters" | "scenes" | "props" | "wardrobes";

/** A request, from outside the canvas, to show one asset. Each request carries a new key. */
export interface DramaAssetFocus {
  requestKey: number;
  kind: AssetKind;
  name?: string;
  mediaPath?: string;
  sourcePath?: string;
  characterName?: string;
  fromScene?: string;
  toScene?: string;
}

export interface FocusedAsset {
  kind: AssetKind;
  id: string;
  /** The wardrobe's character, shown with it. */
  characterId?: string;
}

const samePath = (a: string, b: string) =>
  a !== "" && b !== "" && normalizePath(a).toLowerCase() === normalizePath(b).toLowerCase();
const sameName = (a: string, b: string) => a !== "" && normalizeAssetName(a) === normalizeAssetName(b);

export function characterPaths(character: DramaCharacter): string[] {
  return [character.main, character.turnaround, character.video, character.voice, ...character.wardrobes]
    .flatMap((media) => (media ? [media.path] : []))
    .concat(character.sourcePath);
}

/** The asset a request names: by media path first, then by name, then by its definition file. */
export function findFocusedAsset(model: DramaAssetModel, request: DramaAssetFocus): FocusedAsset | null {
  const path = request.mediaPath ?? "";
  const name = request.name ?? "";
  const source = request.sourcePath ?? "";
  if (request.kind === "characters") {
    const found =
      model.characters.find((c) => characterPaths(c).some((p) => samePath(p, path))) ??
      model.characters.find((c) => [c.name, ...c.lookupNames].some((n) => sameName(name, n))) ??
      model.characters.find((c) => samePath(c.sourcePath, source));
    return found ? { kind: "characters", id: found.id } : null;
  }
  const list: readonly {
    id: string;
    name: string;
    lookupNames: string[];
    path: string;
    media: CanvasMediaRef | null;
    sourcePath: string;
  }[] = model[request.kind];
  const byPath = list.find((a) => samePath(a.path, path) || samePath(a.media?.path ?? "", path));
  const byScenes =
    request.kind === "wardrobes" && request.characterName
      ? model.wardrobes.find(
          (w) =>
            [w.name, w.characterName, ...w.lookupNames].some((n) =>
              normalizeAssetName(n).includes(normalizeAssetName(request.characterName ?? "")),
            ) &&
            (!request.fromScene || w.fromScene === request.fromScene) &&
            (!request.toScene || w.toScene === request.toScene),
        )
      : undefined;
  const found =
    byPath ??
    byScenes ??
    list.find((a) => [a.name, ...a.lookupNames].some((n) => sameName(name, n))) ??
    list.find((a) => samePath(a.sourcePath, source));
  if (!found) return null;
  if (request.kind !== "wardrobes") return { kind: request.kind, id: found.id };
  const owner = (found as DramaAssetModel["wardrobes"][number]).characterName;
  const character = model.characters.find((c) => [c.name, ...c.lookupNames].some((n) => sameName(owner, n)));
  return { kind: "wardrobes", id: found.id, characterId: character?.id };
}

const FALLBACK_CANVAS = { width: 1024, height: 720 };

/**
 * The view for a requested asset: the node sits at the left, past the
 * navigation column and clear of the inspector on the right, at the current
 * zoom or smaller when the node would not fit. Returned as the graph point
 * to put at the canvas centre and the zoom.
 */
export function navigationSafeView(
  canvas: { width: number; height: number } | null,
  node: Bounds,
  currentZoom: number,
): { x: number; y: number; zoom: number } {
  // The node is put at half the canvas height: the graph point below goes to the canvas centre.
  const { width } = canvas && canvas.width > 0 && canvas.height > 0 ? canvas : FALLBACK_CANVAS;
  const wide = width >= 560;
  const inset = wide ? 216 : 24;
  const reserve = wide ? Math.min(496, Math.max(24, width - 216 - 96)) : 24;
  const usable = Math.max(96, width - inset - reserve);
  const zoom = clampZoom(Math.min(currentZoom, usable / Math.max(1, node.width)));
  const screenX = inset + (node.width * zoom) / 2;
  const nodeCentreX = node.x + node.width / 2;
  return {
    x: nodeCentreX - (screenX - width / 2) / zoom,
    y: node.y + node.height / 2,
    zoom,
  };
}
