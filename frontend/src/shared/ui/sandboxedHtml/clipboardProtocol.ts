// The window messages between a preview frame and the page that copies for it.

export const CLIPBOARD_REQUEST_TYPE = "mirevak:iframe-clipboard-write-request";
export const CLIPBOARD_RESULT_TYPE = "mirevak:iframe-clipboard-write-result";
export const MAX_REQUEST_ID_LENGTH = 128;
export const MAX_COPY_TEXT_LENGTH = 10_000;

export interface ClipboardRequest {
  requestId: string;
  text: string;
}

const textOfLength = (value: unknown, max: number): value is string =>
  typeof value === "string" && value.length >= 1 && value.length <= max;

/** A well-formed request, or null for anything the host must ignore without an answer. */
export function readClipboardRequest(data: unknown): ClipboardRequest | null {
  if (typeof data !== "object" || data === null) return null;
  const { type, requestId, text } = data as Record<string, unknown>;
  if (type !== CLIPBOARD_REQUEST_TYPE) return null;
  if (!textOfLength(requestId, MAX_REQUEST_ID_LENGTH) || !textOfLength(text, MAX_COPY_TEXT_LENGTH)) return null;
  return { requestId, text };
}

export const clipboardResult = (requestId: string, ok: boolean) => ({ type: CLIPBOARD_RESULT_TYPE, requestId, ok });
