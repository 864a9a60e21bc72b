// The address a canvas shows a project file under: the file is admitted to the
// asset protocol first (a video or sound file gets the address a media element
// plays from), and the address carries a version so a changed file is fetched
// again.
import { useEffect, useState } from "react";
import { admittedFileUrl } from "../../shared/media/admittedFile";
import type { CanvasMediaRef } from "../media";

export function joinProjectPath(projectPath: string, relative: string): string {
  const root = projectPath.replace(/\\/g, "/").replace(/\/+$/, "");
  return `${root}/${relative.replace(/\\/g, "/").replace(/^\/+/, "")}`;
}

export function mediaVersion(
  media: Pick<CanvasMediaRef, "path" | "size" | "modifiedAt" | "cacheVersion" | "thumbnailDataUrl">,
) {
  return [
    media.path,
    media.size ?? "",
    media.modifiedAt ?? "",
    media.cacheVersion ?? "",
    media.thumbnailDataUrl?.length ?? 0,
  ].join("|");
}

/** The versioned address of a project file once it is admitted; null before, or when refused. */
export function useAssetSource(projectPath: string, relative: string | null, version: string, enabled: boolean) {
  const [source, setSource] = useState<{ key: string; url: string | null } | null>(null);
  const key = relative ? `${projectPath}\n${relative}\n${version}` : "";
  useEffect(() => {
    if (!enabled || !relative) return;
    let live = true;
    const absolute = joinProjectPath(projectPath, relative);
    void admittedFileUrl(absolute)
      .catch(() => null)
      .then((url) => {
        if (live) setSource({ key, url: url ? `${url}?v=${encodeURIComponent(version)}` : null });
      });
    return () => {
      live = false;
    };
  }, [enabled, key, projectPath, relative, version]);
  return source?.key === key ? source.url : null;
}
