import { useEffect, useState } from "react";
import { admittedFileUrl } from "../../shared/media/admittedFile";

/**
 * The web view's address of a project file, once the native side has admitted it; for a video or sound
 * element (`playable`) the address such an element can play from.
 */
export function useProjectMediaUrl(
  projectPath: string,
  path: string | null,
  playable = false,
): string | null | "failed" {
  const [url, setUrl] = useState<{ path: string | null; url: string | null | "failed" }>({ path: null, url: null });
  useEffect(() => {
    if (!path) return;
    let live = true;
    const absolute = `${projectPath.replace(/[\\/]+$/, "")}/${path}`;
    admittedFileUrl(absolute, playable)
      .then((address) => address ?? "failed")
      .then(
        (url) => live && setUrl({ path, url }),
        () => live && setUrl({ path, url: "failed" }),
      );
    return () => {
      live = false;
    };
  }, [projectPath, path, playable]);
  return url.path === path ? url.url : null;
}
