import { ChevronLeft, ChevronRight } from "lucide-react";
import { forwardRef, useCallback, useEffect, useRef, useState } from "react";
import type { TOptions } from "i18next";
import { useTranslation } from "react-i18next";
import { redrawTextKey, type RedrawTextName } from "./controlParts";
import { episodeNavigationCounts, isEpisodeComplete, type RedrawEpisode } from "./episodes";

interface Props {
  episodes: RedrawEpisode[];
  selected: number | null;
  /** The episode to bring to the bar's left edge (once each). */
  anchor: number | null;
  onNavigate(episode: number): void;
}

/** The sticky bar of episode buttons, scrolled a page at a time by its arrows. */
export const EpisodeNavigation = forwardRef<HTMLElement, Props>(function EpisodeNavigation(
  { episodes, selected, anchor, onNavigate },
  ref,
) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  const strip = useRef<HTMLDivElement>(null);
  const [edges, setEdges] = useState({ before: false, after: false });
  const measure = useCallback(() => {
    const el = strip.current;
    if (!el) return;
    setEdges({ before: el.scrollLeft > 1, after: el.scrollLeft < el.scrollWidth - el.clientWidth - 1 });
  }, []);
  useEffect(() => {
    const el = strip.current;
    if (!el) return;
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    window.addEventListener("resize", measure);
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", measure);
    };
  }, [measure, episodes.length]);

  const brought = useRef(new Set<number>());
  useEffect(() => {
    const el = strip.current;
    const item = el?.querySelector<HTMLElement>(`[data-nav-episode="${anchor}"]`);
    if (!el || !item || anchor === null || brought.current.has(anchor)) return;
    brought.current.add(anchor);
    el.scrollLeft = item.offsetLeft - el.offsetLeft;
  }, [anchor, episodes.length]);

  const page = (direction: 1 | -1) => {
    const el = strip.current;
    if (!el) return;
    const target = el.scrollLeft + direction * Math.max(96, el.clientWidth - 48);
    const lefts = [...el.children].map((child) => (child as HTMLElement).offsetLeft - el.offsetLeft);
    const snapped =
      direction > 0
        ? (lefts.find((left) => left >= target - 1) ?? target)
        : ([...lefts].reverse().find((left) => left <= target + 1) ?? 0);
    el.scrollTo({ left: snapped, behavior: "smooth" });
  };

  const arrow = "flex size-6 shrink-0 items-center justify-center rounded hover:bg-accent";
  return (
    <nav
      ref={ref}
      aria-label={k("episodeNavigation")}
      className="sticky top-0 z-10 flex flex-col gap-1 border-b border-border bg-background py-2"
      data-testid="redraw-episode-navigation"
    >
      <span className="agent-text-meta text-muted-foreground">
        {k("episodeNavigationSummary", episodeNavigationCounts(episodes))}
      </span>
      <div className="flex items-center gap-1">
        {edges.before ? (
          <button type="button" className={arrow} aria-label={k("previousEpisodes")} onClick={() => page(-1)}>
            <ChevronLeft className="size-4" />
          </button>
        ) : null}
        <div
          ref={strip}
          onScroll={measure}
          className="flex min-w-0 flex-1 gap-1 overflow-x-auto [scrollbar-width:none]"
        >
          {episodes.map((episode) => {
            const { generated, total } = episode.groupProgress;
            const done = isEpisodeComplete(episode);
            return (
              <button
                key={episode.number}
                type="button"
                aria-current={selected === episode.number ? "location" : undefined}
                aria-label={k("navigateEpisode", { episode: episode.code, generated, total })}
                onClick={() => onNavigate(episode.number)}
                className={`agent-text-meta flex shrink-0 flex-col items-center rounded-md border px-2 py-0.5 aria-[current=location]:border-primary aria-[current=location]:bg-primary/10 ${done ? "border-emerald-500/60 text-emerald-700 dark:text-emerald-300" : "border-border"}`}
                data-testid="redraw-episode-nav-item"
                data-nav-episode={episode.number}
              >
                <span className="font-medium">{episode.code}</span>
                <span className="text-muted-foreground">
                  {generated}/{total}
                </span>
              </button>
            );
          })}
        </div>
        {edges.after ? (
          <button type="button" className={arrow} aria-label={k("nextEpisodes")} onClick={() => page(1)}>
            <ChevronRight className="size-4" />
          </button>
        ) : null}
      </div>
    </nav>
  );
});
