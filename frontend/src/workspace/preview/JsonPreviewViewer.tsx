import { useVirtualizer } from "@tanstack/react-virtual";
import { memo, useEffect, useLayoutEffect, useMemo, useRef, useState, type ReactNode, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import { lineOfOffset, type TextMatch } from "./findInFile";
import type { JsonDocument } from "./jsonDocument";
import { tokenizeJsonLine } from "./jsonText";
import { wrappedRows } from "./lineRows";
import { useJsonDocument } from "./useJsonDocument";
import { useLineBlocks } from "./useLineBlocks";
import { ACTIVE_MATCH_CLASS, MATCH_CLASS, TOKEN_CLASS } from "./tokenClasses";

export const LARGE_JSON_CHARS = 65_536;
export const LARGE_JSON_LINES = 1_000;
export const LARGE_JSON_LINE_LENGTH = 1_000;

/** Whether a formatted document is rendered as a virtual list rather than in full. */
export function isLargeJson({ length, starts, longestLine }: Pick<JsonDocument, "length" | "starts" | "longestLine">) {
  return length >= LARGE_JSON_CHARS || starts.length >= LARGE_JSON_LINES || longestLine >= LARGE_JSON_LINE_LENGTH;
}

// The virtual list moves lines in blocks: a million-line document is then a
// list the virtualiser measures quickly, and a block is still small.
const LINES_PER_BLOCK = 16;
const LINE_HEIGHT = 20;
const NO_LINES: string[] = [];

interface LineMatch {
  start: number;
  end: number;
  index: number;
}

/** One line's coloured tokens, with the search matches inside it marked (split across tokens). */
const JsonLine = memo(function JsonLine({
  text,
  matches,
  active,
  matchRefs,
}: {
  text: string;
  matches: LineMatch[];
  active: number;
  matchRefs?: (HTMLElement | null)[];
}) {
  if (text === "") return <> </>;
  const parts: ReactNode[] = [];
  let offset = 0;
  tokenizeJsonLine(text).forEach((token, t) => {
    const from = offset;
    const to = offset + token.text.length;
    offset = to;
    const pieces: ReactNode[] = [];
    let cursor = from;
    for (const match of matches) {
      const start = Math.max(match.start, from);
      const end = Math.min(match.end, to);
      if (start >= end) continue;
      if (start > cursor) pieces.push(text.slice(cursor, start));
      const isActive = match.index === active;
      pieces.push(
        <mark
          key={`${match.index}-${start}`}
          className={isActive ? ACTIVE_MATCH_CLASS : MATCH_CLASS}
          data-testid="workspace-search-match"
          data-active={isActive ? "true" : undefined}
          ref={
            matchRefs && start === match.start
              ? (element) => {
                  matchRefs[match.index] = element;
                }
              : undefined
          }
        >
          {text.slice(start, end)}
        </mark>,
      );
      cursor = end;
    }
    if (cursor < to) pieces.push(text.slice(cursor, to));
    parts.push(
      <span key={t} className={TOKEN_CLASS[token.kind]}>
        {pieces}
      </span>,
    );
  });
  return <>{parts}</>;
});

/** The matches of each line, with offsets inside the line. */
function matchesByLine(starts: ArrayLike<number>, matches: TextMatch[]): Map<number, LineMatch[]> {
  const byLine = new Map<number, LineMatch[]>();
  matches.forEach((match, index) => {
    for (let line = lineOfOffset(starts, match.start); line < starts.length && starts[line] < match.end; line++) {
      const list = byLine.get(line) ?? [];
      list.push({ start: match.start - starts[line], end: match.end - starts[line], index });
      byLine.set(line, list);
    }
  });
  return byLine;
}

/** A read-only view of JSON: in full when small, as a virtual list of lines when large. */
export function JsonPreviewViewer({
  value,
  document: given,
  label,
  searchMatches = [],
  activeSearchMatchIndex = 0,
  searchMatchRefs,
}: {
  value: string;
  /** The document already opened by the caller, else it is opened from `value`. */
  document?: JsonDocument;
  label: string;
  searchMatches?: TextMatch[];
  activeSearchMatchIndex?: number;
  searchMatchRefs?: (HTMLElement | null)[];
}) {
  const { t } = useTranslation();
  const own = useJsonDocument(value, given === undefined);
  const document = given ?? own;
  const starts = document?.starts ?? NO_STARTS;
  const byLine = useMemo(() => matchesByLine(starts, searchMatches), [starts, searchMatches]);
  if (!document) return <p className="m-auto p-4 text-muted-foreground">{t("common.loading")}</p>;
  const large = isLargeJson(document);
  const props = {
    count: starts.length,
    document,
    byLine,
    active: activeSearchMatchIndex,
    matchRefs: searchMatchRefs,
    label,
  };
  const activeMatch = searchMatches[activeSearchMatchIndex];
  const activeLine = activeMatch ? lineOfOffset(starts, activeMatch.start) : -1;
  return large ? (
    <VirtualJsonLines {...props} activeLine={activeLine} />
  ) : (
    <FullJsonLines {...props} activeLine={activeLine} />
  );
}

interface LinesProps {
  count: number;
  document: JsonDocument;
  byLine: Map<number, LineMatch[]>;
  active: number;
  activeLine: number;
  matchRefs?: (HTMLElement | null)[];
  label: string;
}

const NO_MATCHES: LineMatch[] = [];
const NO_STARTS: number[] = [0];

function FullJsonLines({ count, document, byLine, active, activeLine, matchRefs, label }: LinesProps) {
  // Shown in full only when small, and a small document's lines are at hand.
  const lines = useMemo(() => document.peek(0, count) ?? NO_LINES, [document, count]);
  useEffect(() => {
    if (activeLine >= 0) matchRefs?.[active]?.scrollIntoView?.({ block: "center" });
  }, [active, activeLine, matchRefs]);
  return (
    <div
      className="min-h-0 flex-1 overflow-auto rounded-md border border-border bg-background py-3 font-mono text-xs leading-5"
      role="region"
      aria-label={label}
      data-testid="json-preview-viewer"
    >
      {Array.from({ length: count }, (_, i) => (
        <div key={i} className="flex" data-testid="json-preview-line">
          <span className="w-12 shrink-0 select-none pr-3 text-right text-muted-foreground">{i + 1}</span>
          <span className="min-w-0 flex-1 whitespace-pre-wrap break-all" data-testid="json-preview-line-content">
            <JsonLine
              text={lines[i] ?? ""}
              matches={byLine.get(i) ?? NO_MATCHES}
              active={active}
              matchRefs={matchRefs}
            />
          </span>
        </div>
      ))}
    </div>
  );
}

/**
 * Characters a wrapped row of the scroller holds, from the width inside its
 * scroll bar and the font's character width (the gutter is `gutterChars`
 * characters wide, its padding inside).
 */
function useCharsPerRow(scroller: RefObject<HTMLDivElement | null>, gutterChars: number) {
  const probe = useRef<HTMLSpanElement>(null);
  const [metrics, setMetrics] = useState({ charWidth: 0, width: 0 });
  // Read after the first paint: opening a large document is work enough for one task.
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const read = () => {
      const charWidth = (probe.current?.getBoundingClientRect().width ?? 0) / PROBE_CHARS;
      const width = element.clientWidth;
      setMetrics((old) => (old.charWidth === charWidth && old.width === width ? old : { charWidth, width }));
    };
    read();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(read);
    observer.observe(element);
    return () => observer.disconnect();
  }, [scroller]);
  const { charWidth, width } = metrics;
  const perRow =
    charWidth > 0 && width > 0 ? Math.max(1, Math.floor((width - gutterChars * charWidth) / charWidth + 0.01)) : null;
  const probeElement = (
    <span ref={probe} aria-hidden="true" className="invisible absolute whitespace-pre">
      {"0".repeat(PROBE_CHARS)}
    </span>
  );
  return { perRow, probeElement };
}

const PROBE_CHARS = 64;

function VirtualJsonLines({ count, document, byLine, active, activeLine, matchRefs, label }: LinesProps) {
  const { t } = useTranslation();
  const scroller = useRef<HTMLDivElement>(null);
  const [wrap, setWrap] = useState(true);
  const blocks = Math.ceil(count / LINES_PER_BLOCK);
  const gutterChars = String(count).length + 1;
  const { perRow, probeElement } = useCharsPerRow(scroller, gutterChars);
  // A wrapped block's height follows from its lines' lengths, so a block is
  // placed at its final height at once; measuring it then only corrects
  // lines of wide characters, and the list's offsets are seldom recomputed.
  const wrapRows = wrap ? perRow : null;
  const virtualizer = useVirtualizer({
    count: blocks,
    getScrollElement: () => scroller.current,
    estimateSize: (block) =>
      wrapRows === null
        ? LINES_PER_BLOCK * LINE_HEIGHT
        : wrappedRows(
            document.starts,
            document.length,
            block * LINES_PER_BLOCK,
            (block + 1) * LINES_PER_BLOCK,
            wrapRows,
          ) * LINE_HEIGHT,
    overscan: 1,
    paddingStart: 12,
    paddingEnd: 12,
    initialRect: { width: 800, height: 480 },
  });
  // New row widths place every block again (the first ones are the estimates already).
  const placedFor = useRef(wrapRows);
  useLayoutEffect(() => {
    if (placedFor.current === wrapRows) return;
    placedFor.current = wrapRows;
    virtualizer.measure();
  }, [virtualizer, wrapRows]);
  useEffect(() => {
    if (activeLine < 0) return;
    virtualizer.scrollToIndex(Math.floor(activeLine / LINES_PER_BLOCK), { align: "center" });
    const frame = requestAnimationFrame(() => matchRefs?.[active]?.scrollIntoView?.({ block: "center" }));
    return () => cancelAnimationFrame(frame);
  }, [active, activeLine, matchRefs, virtualizer]);
  const gutter = `${gutterChars}ch`;
  const shown = virtualizer.getVirtualItems();
  const blockLines = useLineBlocks(
    document,
    shown.map((block) => block.index),
    LINES_PER_BLOCK,
  );

  return (
    <div
      className="flex min-h-0 flex-1 flex-col overflow-hidden rounded-md border border-border bg-background"
      role="region"
      aria-label={label}
      data-testid="json-preview-viewer"
      data-virtualized="true"
      data-total-lines={count}
    >
      <div className="flex shrink-0 items-center justify-between gap-2 border-b border-border px-3 py-1 text-xs text-muted-foreground">
        <span>{t("agent.desktop.workspaceLargeJsonPreview", { count })}</span>
        <button
          type="button"
          className="rounded px-2 py-0.5 hover:bg-muted"
          aria-pressed={wrap}
          onClick={() => setWrap((on) => !on)}
          data-testid="json-preview-wrap-toggle"
        >
          {wrap ? t("agent.desktop.workspaceKeepLongLines") : t("agent.desktop.workspaceWrapLongLines")}
        </button>
      </div>
      <div
        ref={scroller}
        className="relative min-h-0 flex-1 overflow-auto font-mono text-xs leading-5"
        data-testid="json-preview-scroller"
      >
        {probeElement}
        <div className="relative" style={{ height: virtualizer.getTotalSize(), minWidth: "100%" }}>
          {shown.map((block) => {
            const lines = blockLines(block.index);
            return (
              <JsonBlock
                key={`${block.key}-${wrap}`}
                index={block.index}
                start={block.start}
                lines={lines}
                count={count}
                wrap={wrap}
                gutter={gutter}
                byLine={byLine}
                active={active}
                matchRefs={matchRefs}
                // A block still on its way keeps its estimate: measuring it empty
                // and again when its lines come would relayout the list twice.
                measure={wrap && lines !== null ? virtualizer.measureElement : undefined}
              />
            );
          })}
        </div>
      </div>
    </div>
  );
}

/**
 * One block of lines. Scrolling re-renders the list on every frame; a block
 * whose lines, place and matches are unchanged is skipped.
 */
const JsonBlock = memo(function JsonBlock({
  index,
  start,
  lines,
  count,
  wrap,
  gutter,
  byLine,
  active,
  matchRefs,
  measure,
}: {
  index: number;
  start: number;
  lines: string[] | null;
  count: number;
  wrap: boolean;
  gutter: string;
  byLine: Map<number, LineMatch[]>;
  active: number;
  matchRefs?: (HTMLElement | null)[];
  measure?: (element: Element | null) => void;
}) {
  const first = index * LINES_PER_BLOCK;
  return (
    <div
      ref={measure}
      data-index={index}
      className={`absolute left-0 ${wrap ? "w-full" : "min-w-full"}`}
      style={{ transform: `translateY(${start}px)` }}
    >
      {Array.from({ length: Math.min(LINES_PER_BLOCK, count - first) }, (_, k) => first + k).map((line) => (
        <div
          key={line}
          className="flex"
          style={{ height: wrap ? undefined : LINE_HEIGHT }}
          data-testid="json-preview-line"
        >
          <span className="shrink-0 select-none pr-3 text-right text-muted-foreground" style={{ width: gutter }}>
            {line + 1}
          </span>
          <span
            className={wrap ? "min-w-0 flex-1 whitespace-pre-wrap break-all" : "whitespace-pre"}
            data-testid="json-preview-line-content"
          >
            <JsonLine
              text={lines?.[line - first] ?? ""}
              matches={byLine.get(line) ?? NO_MATCHES}
              active={active}
              matchRefs={matchRefs}
            />
          </span>
        </div>
      ))}
    </div>
  );
});
