// The markup an HTML preview frame receives.

/**
 * Every preview frame runs in an opaque origin: scripts may run, but without
 * "allow-same-origin" they cannot reach the page, its storage or the native
 * bridge. The copy buttons of a page reach the host only through the checked
 * message bridge.
 */
export const HTML_PREVIEW_SANDBOX = "allow-forms allow-modals allow-popups allow-scripts";

export const BRIDGE_SCRIPT_MARKER = 'data-mirevak-iframe-clipboard-bridge="true"';

const HEAD_TAGS =
  '<meta charset="utf-8"><base target="_blank"><meta name="viewport" content="width=device-width, initial-scale=1">';

const OPEN_HEAD = /<head(?:\s[^>]*)?>/i;
const OPEN_HTML = /<html(?:\s[^>]*)?>/i;

function insertAfter(html: string, tag: RegExp, inserted: string): string | null {
  const match = tag.exec(html);
  if (!match) return null;
  const at = match.index + match[0].length;
  return html.slice(0, at) + inserted + html.slice(at);
}

/** A complete document with charset, base target and viewport, whatever the markup was. */
export function prepareHtmlDocument(html: string): string {
  return (
    insertAfter(html, OPEN_HEAD, HEAD_TAGS) ??
    insertAfter(html, OPEN_HTML, `<head>${HEAD_TAGS}</head>`) ??
    `<!doctype html><html><head>${HEAD_TAGS}<style>html,body{min-height:100%;margin:0;}</style></head><body>${html}</body></html>`
  );
}

const escapeAttribute = (text: string) =>
  text.replace(/&/g, "&amp;").replace(/"/g, "&quot;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

/** The markup with the clipboard bridge's script; markup that has it already stays as it is. */
export function injectClipboardBridge(html: string, runtimeUrl: string): string {
  if (html.includes(BRIDGE_SCRIPT_MARKER)) return html;
  const tag = `<script ${BRIDGE_SCRIPT_MARKER} src="${escapeAttribute(runtimeUrl)}"></script>`;
  return insertAfter(html, OPEN_HEAD, tag) ?? insertAfter(html, OPEN_HTML, `<head>${tag}</head>`) ?? tag + html;
}

const GALLERY_FILE = "visual-style-gallery.html";

/** The workflow's style gallery: its copy buttons need the clipboard bridge. */
export function isStyleGalleryDocument(document: { title?: string; path?: string }, html: string): boolean {
  const title = (document.title ?? "").trim().replace(/\\/g, "/").toLowerCase();
  const path = (document.path ?? "").trim().replace(/\\/g, "/").toLowerCase();
  const named = title === GALLERY_FILE || path === GALLERY_FILE || path.endsWith("/" + GALLERY_FILE);
  return named && /data-copy-style\s*=/i.test(html);
}
