import { invokeCommand } from "../../bridge";

/** Puts text on the system clipboard through the native side, else through the browser's clipboard. */
export async function copyTextToClipboard(text: string): Promise<void> {
  try {
    await invokeCommand("copy_text_to_clipboard", { text });
  } catch (nativeFailure) {
    if (!navigator.clipboard?.writeText) throw nativeFailure;
    await navigator.clipboard.writeText(text);
  }
}
