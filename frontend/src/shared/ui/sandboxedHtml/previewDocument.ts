// The page's preview document ("preview.html", beside "index.html"): the
// frame that HTML previews load. It waits for its markup from the page that
// holds it and makes it its own document.

export const PREVIEW_READY_TYPE = "mirevak:html-preview-ready";
export const PREVIEW_DOCUMENT_TYPE = "mirevak:html-preview-document";

/** The preview document's address, next to the page's own. */
export const previewDocumentUrl = () => new URL("preview.html", window.location.href).href;
