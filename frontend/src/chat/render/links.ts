// Which link targets in agent text may become links, and which paths are
// project files that open in the side panel; the HTML documents and HTML file
// links in a reply that become preview buttons.
import { GALLERY_FILE, isPreviewableWorkspacePath } from "../../shared/lib/workspacePaths";

export { GALLERY_FILE };

/** A relative project path that a code span or link target may open in the side panel. */
export function isWorkspacePath(raw: string): boolean {
  const path = raw.replace(/^<|>$/g, "");
  if (path === "" || /\s/.test(path) || /^[A-Za-z][\w+.-]*:/.test(path) || path.startsWith("#")) return false;
  if (path.includes("..")) return false;
  return isPreviewableWorkspacePath(path);
}

export const CANVAS_LINK = "mirevak://canvas/target-assets";
export const CANVAS_PHRASES = ["「画布」→「目标资产」", "资产画布", "Asset Canvas"];

export type LinkTarget =
  { kind: "web"; href: string } | { kind: "local"; path: string } | { kind: "canvas"; href: string } | { kind: "none" };

/**
 * What a Markdown link's target may be: a web or mail address, the asset
 * canvas, a local path the page can open, or nothing (any other scheme, such
 * as "javascript:", and in-page fragments stay text).
 */
export function classifyLinkTarget(raw: string): LinkTarget {
  const target = raw.replace(/^<|>$/g, "").trim();
  if (target === CANVAS_LINK) return { kind: "canvas", href: target };
  if (/^https?:\/\/[^\s]/i.test(target) || /^mailto:[^\s]/i.test(target)) return { kind: "web", href: target };
  if (/^file:\/\//i.test(target)) return { kind: "local", path: target.replace(/^file:\/\//i, "") };
  if (target.startsWith("/") || /^[A-Za-z]:[\\/]/.test(target) || isWorkspacePath(target))
    return { kind: "local", path: target };
  return { kind: "none" };
}

const BARE_LINK_WORDS: Record<string, string> = {
  角色: "结果/资产/角色",
  场景: "结果/资产/场景",
  道具: "结果/资产/道具",
  资产确认表: "转绘方案/全剧/资产确认表.md",
  角色确认表: "转绘方案/全剧/角色确认表.md",
};

/** The project path a bare link word opens ("角色", "EP3", ...), or null. */
export function bareLinkPath(text: string): string | null {
  const word = text.trim();
  if (Object.hasOwn(BARE_LINK_WORDS, word)) return BARE_LINK_WORDS[word];
  return /^ep\d{1,3}$/i.test(word) ? `转绘方案/${word.toUpperCase()}` : null;
}

export type Segment =
  { kind: "text"; text: string } | { kind: "html"; title: string | null; html?: string; path?: string };

const HTML_FENCE = /```[ \t]*(?:html|htm|xhtml)[ \t]*\n([\s\S]*?)(?:\n```|$)/gi;
const HTML_LINK = /\[((?:\\.|[^\]\\])*)\]\(<?([^)\s>]+?\.html?)(?::\d+(?::\d+)?)?([?#][^)\s>]*)?>?\)/gi;
const HTML_DOCUMENT = /(?:<!doctype html[^>]*>\s*)?<html\b[\s\S]*?<\/html>/gi;
const BLOCK_TAGS =
  "body|head|main|section|article|div|style|script|table|form|svg|canvas|header|footer|h[1-6]|p|ul|ol|li|img|button|input|textarea|select|a";

function looksLikeDocument(text: string): boolean {
  const t = text.trim();
  if (/^<!doctype html|^<html/i.test(t)) return true;
  if (!t.startsWith("<") || !t.endsWith(">")) return false;
  if (!new RegExp(`<(${BLOCK_TAGS})\\b`, "i").test(t)) return false;
  const closing = BLOCK_TAGS.replace("|img|button|input|textarea|select", "|button");
  return new RegExp(`</(${closing})\\s*>`, "i").test(t) || /<(img|input|br|hr|meta|link)\b/i.test(t);
}

/** The reply cut into text and HTML preview segments, in order. */
export function splitHtmlSegments(text: string): Segment[] {
  const found: { start: number; end: number; segment: Segment }[] = [];
  const add = (start: number, end: number, segment: Segment) => {
    if (found.some((f) => start < f.end && end > f.start)) return;
    found.push({ start, end, segment });
  };
  for (const m of text.matchAll(HTML_FENCE))
    add(m.index!, m.index! + m[0].length, { kind: "html", title: null, html: m[1].trim() });
  for (const m of text.matchAll(HTML_LINK)) {
    const target = m[2];
    if (/^(https?:|mailto:|#)/i.test(target)) continue;
    let path = decodeURIComponentSafe(target.replace(/^file:\/\//i, "")) + (m[3] ?? "");
    if (/^(\.\/)?visual-style-gallery\.html$/.test(path)) path = GALLERY_FILE;
    add(m.index!, m.index! + m[0].length, { kind: "html", title: m[1] || null, path });
  }
  for (const m of text.matchAll(HTML_DOCUMENT))
    add(m.index!, m.index! + m[0].length, { kind: "html", title: null, html: m[0].trim() });
  if (found.length === 0)
    return looksLikeDocument(text) ? [{ kind: "html", title: null, html: text.trim() }] : [{ kind: "text", text }];
  found.sort((a, b) => a.start - b.start);
  const segments: Segment[] = [];
  let last = 0;
  for (const f of found) {
    if (f.start > last) segments.push({ kind: "text", text: text.slice(last, f.start).replace(/[ \t]+\n$/, "\n") });
    segments.push(f.segment);
    last = f.end;
  }
  if (last < text.length) segments.push({ kind: "text", text: text.slice(last) });
  return segments.filter((s) => s.kind === "html" || s.text.trim() !== "");
}

function decodeURIComponentSafe(text: string): string {
  try {
    return decodeURIComponent(text);
  } catch {
    return text;
  }
}
