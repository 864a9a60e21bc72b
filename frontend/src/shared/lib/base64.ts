/** Bytes as standard Base64, in chunks so long files do not overflow the argument list. */
export function base64OfBytes(bytes: Uint8Array): string {
  let binary = "";
  for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(binary);
}

/** A text's UTF-8 bytes as standard Base64. */
export const encodeTextBase64 = (text: string): string => base64OfBytes(new TextEncoder().encode(text));
