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
