// Where the desktop asks a skill canvas to look, and how the frame reads it.
import { useMemo } from "react";
import type { EpisodeGroupFocus } from "./SkillCanvasPage";

/** The assets, one asset (as its workflow names it), or an episode (and a group in it). */
export type CanvasFocusRequest<AssetTarget = unknown> =
  | { option: "assets" }
  | { option: "asset"; asset: AssetTarget }
  | { option: "episode"; episodeNumber: number; groupId: string | null };

/** Each request carries a new key, so asking for the same place again still moves the canvas. */
export type CanvasFocus<AssetTarget = unknown> = CanvasFocusRequest<AssetTarget> & { requestKey: number };

/** The frame's focus inputs for a request of the desktop. */
export function useCanvasFocusProps(canvasFocus: CanvasFocus | null) {
  return useMemo(() => {
    // One asset is looked for on the assets canvas.
    const episodeGroupFocus: EpisodeGroupFocus | null =
      canvasFocus?.option === "episode"
        ? {
            requestKey: String(canvasFocus.requestKey),
            episodeNumber: canvasFocus.episodeNumber,
            groupId: canvasFocus.groupId ?? "",
          }
        : null;
    return {
      focusOptionId: canvasFocus && canvasFocus.option !== "episode" ? "assets" : null,
      focusRequestKey: canvasFocus ? String(canvasFocus.requestKey) : null,
      episodeGroupFocus,
    };
  }, [canvasFocus]);
}
