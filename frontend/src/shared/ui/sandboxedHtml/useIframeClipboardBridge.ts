import { useCallback, useEffect, useState } from "react";
import { copyTextToClipboard } from "../../lib/clipboard";
import { clipboardResult, readClipboardRequest } from "./clipboardProtocol";

/**
 * Serves the copy requests of one preview frame: only messages whose sender
 * is that frame's window and that are well-formed are copied and answered,
 * each exactly once. Returns the ref callback for the frame element.
 */
export function useIframeClipboardBridge(enabled = true): (frame: HTMLIFrameElement | null) => void {
  const [frame, setFrame] = useState<HTMLIFrameElement | null>(null);
  useEffect(() => {
    if (!enabled || !frame) return;
    const onMessage = (event: MessageEvent) => {
      const source = frame.contentWindow;
      if (!source || event.source !== source) return;
      const request = readClipboardRequest(event.data);
      if (!request) return;
      copyTextToClipboard(request.text).then(
        () => source.postMessage(clipboardResult(request.requestId, true), "*"),
        () => source.postMessage(clipboardResult(request.requestId, false), "*"),
      );
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [enabled, frame]);
  return useCallback((element: HTMLIFrameElement | null) => setFrame(element), []);
}
