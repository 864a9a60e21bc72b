/**
 * The web view's address of a local file that the native side admitted to
 * the asset protocol: the host's own address when it offers one, else
 * "asset://localhost/" and the path's segments, each percent-encoded.
 */
export function assetUrl(absolutePath: string): string {
  const converted = globalThis.window?.__MIREVAK_TRANSPORT__?.convertFileSrc?.(absolutePath);
  if (converted) return converted;
  const segments = absolutePath.split(/[\\/]/).filter((segment, i) => i > 0 || segment !== "");
  return `asset://localhost/${segments.map(encodeURIComponent).join("/")}`;
}

/**
 * The address a video or sound element plays a file from. WebKit's media
 * player cannot fetch the asset scheme, so inside the desktop window the host
 * names a loopback address for the file ("asset://media/…" answers it); a
 * host that converts addresses itself, and a plain browser, use `assetUrl`.
 */
export async function mediaElementUrl(absolutePath: string): Promise<string> {
  const target = globalThis.window;
  if (target?.__MIREVAK_TRANSPORT__ || !target?.webkit?.messageHandlers?.ipc) return assetUrl(absolutePath);
  const response = await fetch(assetUrl(absolutePath).replace(/^asset:\/\/localhost\//, "asset://media/"));
  if (!response.ok) throw new Error(`Media address refused (${response.status})`);
  return (await response.text()).trim();
}
