import { useEffect, useState } from "react";
import { invokeCommand } from "../../bridge";
import { assetUrl } from "../lib/assetUrl";

// Files the native side admitted in this page's life; asked once each.
const admitted = new Map<string, Promise<boolean>>();

function admit(path: string): Promise<boolean> {
  let answer = admitted.get(path);
  if (!answer) {
    answer = invokeCommand("project_allow_asset_file", { path });
    admitted.set(path, answer);
    answer.catch(() => admitted.delete(path));
  }
  return answer;
}

/** A project file's absolute path from the project folder and its relative path. */
export function projectFilePath(projectPath: string, relativePath: string): string {
  return `${projectPath.replace(/[\\/]+$/, "")}/${relativePath.replace(/^[\\/]+/, "")}`;
}

/**
 * The web view's address of a local media file once the native side admitted
 * it, null until then; `failed` when it refused or could not be asked.
 */
export function useAllowedAsset(absolutePath: string | null): { src: string | null; failed: boolean } {
  const [state, setState] = useState<{ path: string; src: string | null; failed: boolean } | null>(null);
  useEffect(() => {
    if (!absolutePath) return;
    let current = true;
    admit(absolutePath).then(
      (ok) => current && setState({ path: absolutePath, src: ok ? assetUrl(absolutePath) : null, failed: !ok }),
      () => current && setState({ path: absolutePath, src: null, failed: true }),
    );
    return () => {
      current = false;
    };
  }, [absolutePath]);
  if (!absolutePath || state?.path !== absolutePath) return { src: null, failed: false };
  return { src: state.src, failed: state.failed };
}
