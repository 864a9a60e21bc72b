// The one way the page gets an address for a local file: the native side
// admits the file to the asset scope first (once per path in the page's
// life), then a picture gets its asset address and a video or sound file the
// address a media element can play from.
import { useEffect, useState } from "react";
import { invokeCommand } from "../../bridge";
import { assetUrl, mediaElementUrl } from "../lib/assetUrl";
import { fileKindOfName } from "../lib/fileKinds";

const admitted = new Map<string, Promise<boolean>>();

/**
 * Admits a file to the asset scope: true when admitted, false when the
 * native side answers no; a failed command rejects with its reason. A
 * refusal or failure is asked again next time.
 */
export function admitFile(path: string): Promise<boolean> {
  let pending = admitted.get(path);
  if (!pending) {
    pending = invokeCommand("project_allow_asset_file", { path }).then((ok) => ok === true);
    const forget = () => admitted.delete(path);
    void pending.then((ok) => {
      if (!ok) forget();
    }, forget);
    admitted.set(path, pending);
  }
  return pending;
}

/** Whether a video or sound element shows the file (by its name). */
export function isPlayablePath(path: string): boolean {
  const kind = fileKindOfName(path);
  return kind === "video" || kind === "audio";
}

/** The address of an admitted file; null when the native side refuses it, a rejection with its reason when it fails. */
export async function admittedFileUrl(path: string, playable = isPlayablePath(path)): Promise<string | null> {
  if (!(await admitFile(path))) return null;
  return playable ? mediaElementUrl(path) : assetUrl(path);
}

/** The file an "asset://localhost/" address names; null for any other address. */
export function assetAddressPath(url: string): string | null {
  const match = /^asset:\/\/localhost\/([^?#]*)/.exec(url);
  if (!match) return null;
  const segments = match[1].split("/").map(decodeURIComponent);
  // A drive letter or UNC name starts a Windows path; any other path is POSIX.
  return /^[A-Za-z]:$/.test(segments[0] ?? "") ? segments.join("\\") : `/${segments.join("/")}`;
}

/**
 * A recorded asset address as a video or sound element can play it (the
 * transcript keeps asset addresses); any other address as it is; null
 * while it is being asked for.
 */
export function usePlayableAddress(url: string): string | null {
  const [resolved, setResolved] = useState<{ url: string; playable: string } | null>(null);
  const path = assetAddressPath(url);
  useEffect(() => {
    if (path === null) return;
    let live = true;
    void admittedFileUrl(path, true)
      .catch(() => null)
      .then((playable) => {
        if (live) setResolved({ url, playable: playable ?? url });
      });
    return () => {
      live = false;
    };
  }, [url, path]);
  if (path === null) return url;
  return resolved?.url === url ? resolved.playable : null;
}
