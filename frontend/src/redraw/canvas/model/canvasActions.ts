// The redraw canvas actions and their payloads, member order included: the
// workflow script reads them as sent, so the order is part of the contract.
import type { RedrawAsset } from "./assetModel";

export type RedrawCanvasPayload = Record<string, unknown>;
export interface RedrawCanvasActionRequest {
  action: string;
  payload: RedrawCanvasPayload;
}

/** The asset's current picture: main image, else 3-view, else target image, else "". */
export const currentAssetPathOf = (asset: RedrawAsset): string =>
  asset.targetMain?.path || asset.targetTurnaround?.path || asset.target?.path || "";

const identity = (asset: RedrawAsset, targetName: string, currentAssetPath = currentAssetPathOf(asset)) => ({
  assetId: asset.id,
  currentAssetPath,
  sourceName: asset.sourceName || asset.name,
  targetName,
});

const targetNameOf = (asset: RedrawAsset) => asset.targetName || asset.name;

/** Null when the new name is blank or unchanged: nothing is sent then. */
export function renameCharacterAction(
  asset: RedrawAsset,
  newName: string,
  shownTargetName = targetNameOf(asset),
): RedrawCanvasActionRequest | null {
  const trimmed = newName.trim();
  if (!trimmed || trimmed === shownTargetName) return null;
  return {
    action: "rename-character",
    payload: {
      ...identity(asset, shownTargetName),
      newTargetName: trimmed,
      previousTargetName: targetNameOf(asset),
    },
  };
}

export type CharacterMediaAction =
  "replace-character-image" | "replace-character-turnaround" | "replace-character-audio";

export function replaceCharacterMediaAction(
  action: CharacterMediaAction,
  asset: RedrawAsset,
  selectedPath: string,
  shownTargetName = targetNameOf(asset),
): RedrawCanvasActionRequest {
  const current = action === "replace-character-turnaround" ? (asset.targetTurnaround?.path ?? "") : undefined;
  return { action, payload: { ...identity(asset, shownTargetName, current), selectedPath } };
}

export function fixedVoiceAction(
  asset: RedrawAsset,
  fixedVoiceRequired: boolean,
  shownTargetName = targetNameOf(asset),
): RedrawCanvasActionRequest {
  return {
    action: "set-character-fixed-voice",
    payload: {
      ...identity(asset, shownTargetName),
      fixedVoiceRequired,
      previousFixedVoiceRequired: asset.voiceBinding?.required ?? false,
      segmentCount: asset.voiceBinding?.segmentCount ?? 0,
    },
  };
}

const ASSET_KIND: Record<RedrawAsset["kind"], string> = {
  characters: "character",
  scenes: "scene",
  props: "prop",
  wardrobes: "wardrobe",
};

export function replaceAssetImageAction(asset: RedrawAsset, selectedPath: string): RedrawCanvasActionRequest {
  return {
    action: "replace-asset-image",
    payload: {
      assetId: asset.id,
      assetKind: ASSET_KIND[asset.kind],
      currentAssetPath: asset.target?.path ?? "",
      characterName: asset.characterName,
      fromScene: asset.fromScene,
      selectedPath,
      sourceName: asset.sourceName || asset.name,
      sourcePath: asset.sourcePath,
      targetName: targetNameOf(asset),
      toScene: asset.toScene,
    },
  };
}

export interface StoryboardReference {
  id: string;
  kind: string;
  name: string;
  path?: string;
  media?: { path: string; role: string } | null;
}

const storyboardImagePath = (reference: StoryboardReference): string | null => {
  const path = reference.media?.path || reference.path || "";
  return /\.(png|jpe?g|webp|gif|avif)$/i.test(path) && reference.kind !== "audio" ? path : null;
};

/** Only image references with a path go on a storyboard. */
export function storyboardReferencesAction(
  episode: string,
  group: string,
  references: readonly StoryboardReference[],
): RedrawCanvasActionRequest {
  const images = references.flatMap((reference) => {
    const path = storyboardImagePath(reference);
    return path ? [{ id: reference.id, kind: reference.kind, name: reference.name, path }] : [];
  });
  return { action: "set-group-storyboard-references", payload: { episode, group, references: images } };
}

/** A reference dropped on a storyboard: nothing to send unless it is an image with a path. */
export function storyboardDropAction(
  episode: string,
  group: string,
  current: readonly StoryboardReference[],
  dropped: StoryboardReference,
): RedrawCanvasActionRequest | null {
  if (!storyboardImagePath(dropped)) return null;
  return storyboardReferencesAction(episode, group, [...current, dropped]);
}

/** A reference taken off a storyboard: nothing to send when it was not on it. */
export function storyboardRemovalAction(
  episode: string,
  group: string,
  current: readonly StoryboardReference[],
  removed: StoryboardReference,
): RedrawCanvasActionRequest | null {
  const path = removed.media?.path || removed.path || "";
  const rest = current.filter((r) => r.id !== removed.id && (!path || (r.media?.path || r.path) !== path));
  return rest.length === current.length ? null : storyboardReferencesAction(episode, group, rest);
}

export const storyboardVideoReferenceAction = (episode: string, group: string, usedForVideo: boolean) => ({
  action: "set-group-storyboard-video-reference",
  payload: { episode, group, usedForVideo },
});

export const restoreGroupReferencesAction = (episode: string) => ({
  action: "restore-group-video-references",
  payload: { episode },
});

/** "GROUP" and the two-digit number; without a number, the first number of the label and key. */
export function redrawGroupName(group: {
  groupNumber?: number | null;
  groupLabel?: string;
  groupKey?: string;
}): string {
  const number = group.groupNumber ?? Number(/\d+/.exec(`${group.groupLabel ?? ""} ${group.groupKey ?? ""}`)?.[0] ?? 0);
  return number > 0 ? `GROUP${String(number).padStart(2, "0")}` : "";
}

export type StoryboardState = "generating" | "failed" | "idle";

export function storyboardStateOf(status: string | null | undefined): StoryboardState {
  const value = (status ?? "").trim().toLowerCase();
  if (["submitted", "running", "processing", "downloading"].includes(value)) return "generating";
  if (value && value !== "success") return "failed";
  return "idle";
}

/** The message a failed action result carries: its joined errors, else the fallback. */
export function actionErrorOf(result: unknown, fallback: string): string | null {
  if (result && typeof result === "object" && (result as { ok?: unknown }).ok === true) return null;
  const errors = (result as { errors?: unknown } | null)?.errors;
  const texts = Array.isArray(errors) ? errors.filter((error) => typeof error === "string" && error.trim()) : [];
  return texts.length ? texts.join("\n") : fallback;
}
