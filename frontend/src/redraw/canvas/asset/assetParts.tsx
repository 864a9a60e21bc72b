// Pieces the panels of a redraw asset node share: a media tile, the file
// pickers, the media shown after a successful replacement and the running
// state of one canvas action.
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { errorMessageOf, invokeCommand } from "../../../bridge";
import { CanvasMedia } from "../../../canvas/frame";
import type { CanvasMediaRef } from "../../../canvas/media";
import { actionErrorOf, type RedrawCanvasActionRequest } from "../model/canvasActions";
import type { RedrawActionResult, RunRedrawAction } from "../useRedrawAction";
import { nativeErrorText } from "../../../shared/lib/nativeRefusals";

export const K = "agent.desktop.skillCanvas";
export const R = `${K}.redrawAssetCanvas`;
export const BUTTON =
  "nodrag inline-flex items-center gap-1 rounded-md border border-border px-2 py-1 text-xs hover:bg-accent disabled:opacity-50";

export function Media({
  media,
  projectPath,
  label,
  onOpen,
}: {
  media: CanvasMediaRef | null;
  projectPath: string;
  label: string;
  onOpen?(): void;
}) {
  const picture = <CanvasMedia media={media} projectPath={projectPath} objectFit="contain" videoMode="poster" />;
  const frame = "aspect-[4/3] overflow-hidden rounded-md border border-border bg-muted";
  return (
    <figure className="flex min-w-0 flex-col gap-1">
      {onOpen && media ? (
        <button
          type="button"
          className={`nodrag block w-full cursor-pointer hover:border-primary ${frame}`}
          aria-label={label}
          data-testid="redraw-open-inspector"
          onClick={(event) => {
            event.stopPropagation();
            onOpen();
          }}
        >
          {picture}
        </button>
      ) : (
        <div className={frame}>{picture}</div>
      )}
      <figcaption className="truncate text-[11px] text-muted-foreground">{label}</figcaption>
    </figure>
  );
}

/** Runs one action for a panel: the running flag, the error line and the media shown after success. */
export function usePanelAction(runAction: RunRedrawAction | null) {
  const { t } = useTranslation();
  const [running, setRunning] = useState(false);
  const [error, setError] = useState("");
  const run = async (request: RedrawCanvasActionRequest): Promise<RedrawActionResult | null> => {
    if (!runAction) {
      setError(t(`${R}.actionUnavailable`));
      return null;
    }
    setRunning(true);
    setError("");
    try {
      const result = await runAction(request);
      const failure = actionErrorOf(result, t(`${R}.actionFailed`));
      if (failure) {
        setError(failure);
        return null;
      }
      return result;
    } catch (failure) {
      setError(nativeErrorText(errorMessageOf(failure, t(`${R}.actionFailed`)), t));
      return null;
    } finally {
      setRunning(false);
    }
  };
  return { running, error, setError, run };
}

export async function pick(title: string, fileTypes: string[]): Promise<string | null> {
  return (await invokeCommand("pick_native_file", { title, fileTypes })) ?? null;
}

/** The media a replacement put in place: the script's path, else the chosen file, reloaded by its time. */
export function replaced(path: string, result: RedrawActionResult, role: CanvasMediaRef["role"]): CanvasMediaRef {
  const shown = result.assetPaths?.[0] || path;
  return {
    id: `replaced:${shown}`,
    role,
    label: "",
    name: shown.slice(shown.lastIndexOf("/") + 1),
    path: shown,
    size: null,
    modifiedAt: result.completedAt || new Date().toISOString(),
    thumbnailPath: null,
    thumbnailDataUrl: null,
    thumbnailModifiedAt: null,
    thumbnailSize: null,
    cacheVersion: result.completedAt || String(Date.now()),
  };
}
