import { useEffect, useState } from "react";
import { errorMessageOf, frontendLogger } from "../../bridge";
import { admittedFileUrl } from "../../shared/media/admittedFile";
import { mediaCacheKey, mediaFilePath, withCacheKey, type MediaSourceRecord } from "./mediaSource";

export type AssetAccessStatus = "idle" | "loading" | "ready" | "error";

export interface AssetFileAccess {
  assetPath: string;
  error: string;
  status: AssetAccessStatus;
  /** The file's address once admitted. */
  url: string;
}

/**
 * Asks the native side to admit one file to the asset protocol; an answer for an older path is dropped.
 * A file for a video or sound element (`playable`) gets the address such an element can play from.
 */
export function useAssetFileAccess(path: string, enabled: boolean, label: string, playable = false): AssetFileAccess {
  const [state, setState] = useState<AssetFileAccess>({ assetPath: "", error: "", status: "idle", url: "" });
  useEffect(() => {
    if (!enabled || !path) {
      setState({ assetPath: "", error: "", status: "idle", url: "" });
      return;
    }
    let live = true;
    setState({ assetPath: path, error: "", status: "loading", url: "" });
    admittedFileUrl(path, playable)
      .then((url) => {
        if (url === null) throw new Error("Asset file authorization returned false");
        return url;
      })
      .then(
        (url) => {
          if (!live) return;
          setState({ assetPath: path, error: "", status: "ready", url });
        },
        (error: unknown) => {
          if (!live) return;
          void frontendLogger.warn(`Failed to allow ${label}`, error);
          setState({ assetPath: path, error: errorMessageOf(error), status: "error", url: "" });
        },
      );
    return () => {
      live = false;
    };
  }, [path, enabled, label, playable]);
  return state;
}

export interface WorkspaceMediaSource extends MediaSourceRecord {
  dataUrl?: string | null;
}

/** Where a workspace file's picture, video or sound (`playable`) is loaded from, once the native side allows it. */
export function useWorkspaceMediaSource(
  source: WorkspaceMediaSource,
  enabled = true,
  label = "workspace media asset path",
  playable = false,
) {
  const dataUrl = source.dataUrl ?? "";
  const path = mediaFilePath(source);
  const access = useAssetFileAccess(path, enabled && dataUrl === "", label, playable);
  if (dataUrl !== "") return { assetPath: "", error: "", isReady: true, src: dataUrl, status: "ready" as const };
  const ready = access.status === "ready" && access.assetPath === path;
  return {
    assetPath: access.assetPath,
    error: access.error,
    isReady: ready,
    src: ready ? withCacheKey(access.url, mediaCacheKey(source)) : "",
    status: access.status,
  };
}
