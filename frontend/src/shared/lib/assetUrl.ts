/** The web view's address of a local file that the native side admitted to the asset protocol. */
export function assetUrl(absolutePath: string): string {
  return `asset://localhost/${encodeURIComponent(absolutePath.replace(/\\/g, "/"))}`;
}
