import { describe, expect, it } from "vitest";
import { readClipboardRequest } from "./clipboardProtocol";
import { injectClipboardBridge, isStyleGalleryDocument, prepareHtmlDocument } from "./htmlDocument";

const TAGS =
  '<meta charset="utf-8"><base target="_blank"><meta name="viewport" content="width=device-width, initial-scale=1">';

describe("HTML preview documents", () => {
  it.each([
    [
      '<html><head lang="x"><title>t</title></head></html>',
      `<html><head lang="x">${TAGS}<title>t</title></head></html>`,
    ],
    ["<HTML><body>b</body></HTML>", `<HTML><head>${TAGS}</head><body>b</body></HTML>`],
    [
      "<div>hi</div>",
      `<!doctype html><html><head>${TAGS}<style>html,body{min-height:100%;margin:0;}</style></head><body><div>hi</div></body></html>`,
    ],
    ["<header>x</header>", expect.stringContaining("<body><header>x</header></body>")],
  ])("prepares %s", (html, expected) => expect(prepareHtmlDocument(html)).toEqual(expected));

  it("injects the bridge once, with its address escaped", () => {
    const once = injectClipboardBridge("<html><head></head></html>", 'https://h/a.js?x=1&y="2"');
    expect(once).toBe(
      '<html><head><script data-mirevak-iframe-clipboard-bridge="true" src="https://h/a.js?x=1&amp;y=&quot;2&quot;"></script></head></html>',
    );
    expect(injectClipboardBridge(once, "other.js")).toBe(once);
    expect(injectClipboardBridge("<p>x</p>", "r.js")).toMatch(/^<script [^>]+><\/script><p>x<\/p>$/);
  });

  it.each([
    [{ title: "visual-style-gallery.html" }, "<b data-copy-style='a'>", true],
    [{ title: "Gallery", path: "out\\Visual-Style-Gallery.html" }, '<b data-copy-style = "a">', true],
    [{ title: "x", path: "out/my-visual-style-gallery.html" }, "<b data-copy-style='a'>", false],
    [{ title: "visual-style-gallery.html" }, "<b>no copy buttons</b>", false],
  ])("%j is the style gallery: %s", (doc, html, expected) => expect(isStyleGalleryDocument(doc, html)).toBe(expected));
});

describe("clipboard requests from a frame", () => {
  const request = (fields: Record<string, unknown>) => ({
    type: "mirevak:iframe-clipboard-write-request",
    requestId: "r-1",
    text: "style",
    ...fields,
  });
  it.each([
    [request({}), { requestId: "r-1", text: "style" }],
    [
      request({ requestId: "x".repeat(128), text: "t".repeat(10_000) }),
      { requestId: "x".repeat(128), text: "t".repeat(10_000) },
    ],
    [request({ requestId: "x".repeat(129) }), null],
    [request({ requestId: "" }), null],
    [request({ text: "" }), null],
    [request({ text: "t".repeat(10_001) }), null],
    [request({ text: 5 }), null],
    [request({ type: "other" }), null],
    ["a string", null],
    [null, null],
  ])("%j is read as %j", (data, expected) => expect(readClipboardRequest(data)).toEqual(expected));
});
