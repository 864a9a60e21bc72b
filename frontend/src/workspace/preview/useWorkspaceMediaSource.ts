import { useEffect, useState } from "react";
import { frontendLogger } from "../../bridge";
import { projectClient } from "../../bridge/projectClient";
import { assetUrl } from "../../shared/lib/assetUrl";
import { mediaCacheKey, mediaFilePath, withCacheKey, type MediaSourceRecord } from "./mediaSource";

export type AssetAccessStatus = "idle" | "loading" | "ready" | "error";

export interface AssetFileAccess {
  assetPath: string;
  error: string;
  status: AssetAccessStatus;
}

/** Asks the native side to admit one file to the asset protocol; an answer for an older path is dropped. */
export function useAssetFileAccess(path: string, enabled: boolean, label: string): AssetFileAccess {
  const [state, setState] = useState<AssetFileAccess>({ assetPath: "", error: "", status: "idle" });
  useEffect(() => {
    if (!enabled || !path) {
      setState({ assetPath: "", error: "", status: "idle" });
      return;
    }
    let live = true;
    setState({ assetPath: path, error: "", status: "loading" });
    projectClient.allowAssetFile(path).then(
      (allowed) => {
        if (!live) return;
        if (allowed === false)
          setState({ assetPath: path, error: "Asset file authorization returned false", status: "error" });
        else setState({ assetPath: path, error: "", status: "ready" });
      },
      (error: unknown) => {
        if (!live) return;
        void frontendLogger.warn(`Failed to allow ${label}`, error);
        setState({ assetPath: path, error: String(error), status: "error" });
      },
    );
    return () => {
      live = false;
    };
  }, [path, enabled, label]);
  return state;
}

export interface WorkspaceMediaSource extends MediaSourceRecord {
  dataUrl?: string | null;
}

/** Where a workspace file's picture, video or sound is loaded from, once the native side allows it. */
export function useWorkspaceMediaSource(
  source: WorkspaceMediaSource,
  enabled = true,
  label = "workspace media asset path",
) {
  const dataUrl = source.dataUrl ?? "";
  const path = mediaFilePath(source);
  const access = useAssetFileAccess(path, enabled && dataUrl === "", label);
  if (dataUrl !== "") return { assetPath: "", error: "", isReady: true, src: dataUrl, status: "ready" as const };
  const ready = access.status === "ready" && access.assetPath === path;
  return {
    assetPath: access.assetPath,
    error: access.error,
    isReady: ready,
    src: ready ? withCacheKey(assetUrl(path), mediaCacheKey(source)) : "",
    status: access.status,
  };
}
