import { useCallback, useLayoutEffect, useMemo, useState } from "react";
import { HTML_PREVIEW_SANDBOX, injectClipboardBridge, prepareHtmlDocument } from "./htmlDocument";
import { PREVIEW_DOCUMENT_TYPE, PREVIEW_READY_TYPE, previewDocumentUrl } from "./previewDocument";
import { useIframeClipboardBridge } from "./useIframeClipboardBridge";

// The page's own copy of the frame-side bridge, served as an asset of the page.
const RUNTIME_URL = new URL("./iframeClipboardBridgeRuntime.js", import.meta.url).href;

/**
 * HTML written by the agent, rendered in an opaque-origin sandboxed frame.
 * The frame loads the page's preview document, which has a security policy
 * of its own that lets the markup's scripts run there (and only there: the
 * page's policy stays as strict as it is); the markup is handed to it by
 * window message once it says it is ready. With `copyBridge` the markup gets
 * the clipboard bridge script, and the frame's checked copy requests are served.
 */
export function SandboxedHtmlFrame({
  html,
  title,
  copyBridge = false,
  className,
  testId = "sandboxed-html-frame",
}: {
  html: string;
  title: string;
  copyBridge?: boolean;
  className?: string;
  testId?: string;
}) {
  const markup = useMemo(() => {
    const prepared = prepareHtmlDocument(html);
    return copyBridge ? injectClipboardBridge(prepared, RUNTIME_URL) : prepared;
  }, [html, copyBridge]);
  const [frame, setFrame] = useState<HTMLIFrameElement | null>(null);
  const attachBridge = useIframeClipboardBridge(copyBridge);
  const attach = useCallback(
    (element: HTMLIFrameElement | null) => {
      setFrame(element);
      attachBridge(element);
    },
    [attachBridge],
  );

  // Listening before the frame can load: its ready message must not be missed.
  useLayoutEffect(() => {
    if (!frame) return;
    let sent = false;
    const onMessage = (event: MessageEvent) => {
      const target = frame.contentWindow;
      if (sent || !target || event.source !== target) return;
      if ((event.data as { type?: unknown } | null)?.type !== PREVIEW_READY_TYPE) return;
      sent = true;
      target.postMessage({ type: PREVIEW_DOCUMENT_TYPE, html: markup }, "*");
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, [frame, markup]);

  return (
    <iframe
      // New markup is a new frame: the preview document takes its markup once.
      key={markup}
      ref={attach}
      title={title}
      src={previewDocumentUrl()}
      sandbox={HTML_PREVIEW_SANDBOX}
      allow="clipboard-write"
      referrerPolicy="no-referrer"
      className={className}
      data-testid={testId}
    />
  );
}
