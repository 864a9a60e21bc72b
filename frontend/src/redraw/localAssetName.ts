// Lower case, extension removed, letters and digits of any script kept: the
// form in which redraw asset names are compared.
export function normalizeAssetName(text: string): string {
  return text
    .trim()
    .replace(/\.[a-z0-9]{1,5}$/i, "")
    .toLowerCase()
    .replace(/[^\p{L}\p{N}]/gu, "");
}
