import { useEffect, useState } from "react";
import { invokeCommand } from "../../bridge";
import { assetUrl } from "../../shared/lib/assetUrl";

/** The web view's address of a project file, once the native side has admitted it. */
export function useProjectMediaUrl(projectPath: string, path: string | null): string | null | "failed" {
  const [url, setUrl] = useState<{ path: string | null; url: string | null | "failed" }>({ path: null, url: null });
  useEffect(() => {
    if (!path) return;
    let live = true;
    const absolute = `${projectPath.replace(/[\\/]+$/, "")}/${path}`;
    invokeCommand("project_allow_asset_file", { path: absolute }).then(
      (allowed) => live && setUrl({ path, url: allowed ? assetUrl(absolute) : "failed" }),
      () => live && setUrl({ path, url: "failed" }),
    );
    return () => {
      live = false;
    };
  }, [projectPath, path]);
  return url.path === path ? url.url : null;
}
