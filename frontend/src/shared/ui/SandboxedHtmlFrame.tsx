import { useEffect, useRef } from "react";
import { copyTextToClipboard } from "../lib/clipboard";

// Page HTML from the project (written by the agent) runs in an opaque origin:
// it may run scripts and open links, but it cannot reach the page, its
// storage or the native bridge. The only way out is the copy request below.
const SANDBOX = "allow-forms allow-modals allow-popups allow-scripts";
const REQUEST = "mirevak:iframe-clipboard-write-request";
const RESULT = "mirevak:iframe-clipboard-write-result";

// Inside the frame: a click on an element with data-copy-style asks the host to copy its text.
const copyBridge = `<script data-mirevak-iframe-clipboard-bridge="true">(() => {
  let next = 0;
  const status = (text) => {
    const el = document.getElementById("copyStatus");
    if (!el) return;
    el.textContent = text;
    el.hidden = false;
    setTimeout(() => { el.hidden = true; }, 1800);
  };
  document.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target.closest("[data-copy-style]") : null;
    if (!target) return;
    event.preventDefault();
    const text = target.getAttribute("data-copy-style") || target.textContent || "";
    const requestId = "copy-" + (++next);
    const timer = setTimeout(() => status("\\u2715"), 2000);
    const onResult = (message) => {
      if (!message.data || message.data.type !== "${RESULT}" || message.data.requestId !== requestId) return;
      clearTimeout(timer);
      window.removeEventListener("message", onResult);
      status(message.data.ok ? "\\u2713" : "\\u2715");
    };
    window.addEventListener("message", onResult);
    parent.postMessage({ type: "${REQUEST}", requestId, text }, "*");
  }, true);
})();</script>`;

/** The document with the copy bridge placed before its end (or appended to a fragment). */
export function withCopyBridge(html: string): string {
  const at = html.search(/<\/body\s*>/i);
  return at >= 0 ? html.slice(0, at) + copyBridge + html.slice(at) : html + copyBridge;
}

/** Whether a copy request is well formed: an id of 1-128 characters and a text of 1-10,000. */
export function copyRequestOf(data: unknown): { requestId: string; text: string } | null {
  if (typeof data !== "object" || data === null) return null;
  const { type, requestId, text } = data as Record<string, unknown>;
  if (type !== REQUEST || typeof requestId !== "string" || typeof text !== "string") return null;
  if (requestId.length < 1 || requestId.length > 128 || text.length < 1 || text.length > 10_000) return null;
  return { requestId, text };
}

export function SandboxedHtmlFrame({ html, title, className }: { html: string; title: string; className?: string }) {
  const frame = useRef<HTMLIFrameElement>(null);
  useEffect(() => {
    const onMessage = (event: MessageEvent) => {
      const source = frame.current?.contentWindow;
      if (!source || event.source !== source) return;
      const request = copyRequestOf(event.data);
      if (!request) return;
      copyTextToClipboard(request.text).then(
        () => source.postMessage({ type: RESULT, requestId: request.requestId, ok: true }, "*"),
        () => source.postMessage({ type: RESULT, requestId: request.requestId, ok: false }, "*"),
      );
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, []);
  return (
    <iframe
      ref={frame}
      title={title}
      srcDoc={withCopyBridge(html)}
      sandbox={SANDBOX}
      referrerPolicy="no-referrer"
      className={className}
      data-testid="sandboxed-html-frame"
    />
  );
}
