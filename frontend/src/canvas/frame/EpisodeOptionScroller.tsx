import { ChevronDown, ChevronUp } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Tooltip } from "../../shared/ui/Tooltip";

const K = "agent.desktop.skillCanvas";

export interface ScrollBox {
  top: number;
  height: number;
  scrollHeight: number;
}

/**
 * Where one press of "previous" or "next" scrolls the list to: one page (the
 * visible height less a margin, at least 64 px) within the scroll range,
 * then snapped to an option's top so no option is cut at the edge.
 */
export function episodePageTarget(box: ScrollBox, optionTops: readonly number[], down: boolean, compact: boolean) {
  const page = Math.max(64, box.height - (compact ? 28 : 40));
  const max = Math.max(0, box.scrollHeight - box.height);
  const target = Math.min(max, Math.max(0, box.top + (down ? page : -page)));
  const snapped = down
    ? optionTops.find((top) => top >= target)
    : [...optionTops].reverse().find((top) => top <= target);
  return Math.min(max, Math.max(0, snapped ?? target));
}

/** Whether the list can still move up or down (more than 1 px away from an end). */
export const scrollEnds = (box: ScrollBox) => ({
  up: box.top > 1,
  down: box.scrollHeight - box.height - box.top > 1,
});

/** The vertical list of episode or segment entries with paging buttons at its ends. */
export function EpisodeOptionScroller({ compact, children }: { compact: boolean; children: ReactNode }) {
  const { t } = useTranslation();
  const list = useRef<HTMLDivElement>(null);
  const [ends, setEnds] = useState({ up: false, down: false });
  const measure = useCallback(() => {
    const el = list.current;
    if (!el) return;
    const next = scrollEnds({ top: el.scrollTop, height: el.clientHeight, scrollHeight: el.scrollHeight });
    setEnds((old) => (old.up === next.up && old.down === next.down ? old : next));
  }, []);
  useEffect(() => {
    const el = list.current;
    measure();
    if (!el || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [measure]);

  const page = (down: boolean) => {
    const el = list.current;
    if (!el) return;
    // The list is the options' offset parent, so their offsets are list coordinates.
    const tops = [...el.querySelectorAll<HTMLElement>("[data-skill-canvas-episode-option]")].map(
      (option) => option.offsetTop,
    );
    const top = episodePageTarget(
      { top: el.scrollTop, height: el.clientHeight, scrollHeight: el.scrollHeight },
      tops,
      down,
      compact,
    );
    const reduced = window.matchMedia?.("(prefers-reduced-motion: reduce)").matches;
    el.scrollTo({ top, behavior: reduced ? "auto" : "smooth" });
  };
  const button = (down: boolean) => {
    const label = t(down ? `${K}.nextEpisodes` : `${K}.previousEpisodes`);
    const Icon = down ? ChevronDown : ChevronUp;
    return (
      <Tooltip label={label}>
        <button
          type="button"
          className="mx-1.5 grid h-6 shrink-0 place-items-center rounded-md text-muted-foreground hover:bg-accent"
          aria-label={label}
          onClick={() => page(down)}
          data-testid={down ? "skill-canvas-next-episodes" : "skill-canvas-previous-episodes"}
        >
          <Icon className="size-4" />
        </button>
      </Tooltip>
    );
  };
  return (
    <>
      {ends.up ? button(false) : null}
      <div
        ref={list}
        onScroll={measure}
        className="relative flex min-h-0 flex-col gap-0.5 overflow-y-auto p-1.5"
        data-testid="skill-canvas-episode-scroller"
      >
        {children}
      </div>
      {ends.down ? button(true) : null}
    </>
  );
}
