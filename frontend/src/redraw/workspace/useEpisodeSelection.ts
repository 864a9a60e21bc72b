// Which episode cards are selected and open, and where the board is scrolled:
// the first incomplete episode until the user chooses, then the user's
// choice, remembered per project across restarts.
import { useEffect, useLayoutEffect, useRef, useState, type RefObject } from "react";
import type { RedrawEpisode } from "./episodes";
import { readRedrawViewState, writeRedrawViewState } from "./viewState";

interface Selection {
  selected: number | null;
  expanded: number[];
  confirmed: boolean;
  following: boolean;
}

const NAV_GAP = 12;

export function useEpisodeSelection(
  project: { id: string; path: string },
  episodes: RedrawEpisode[],
  defaultNumber: number | null,
  scroller: RefObject<HTMLElement | null>,
) {
  const stored = useRef(readRedrawViewState(project.id, project.path));
  const [state, setState] = useState<Selection>(() => {
    const view = stored.current;
    if (view?.episodeStateInitialized) {
      const selected = view.selectedEpisodeNumber;
      return {
        selected,
        expanded: view.expandedEpisodeNumbers ?? (selected !== null ? [selected] : []),
        confirmed: selected !== null,
        following: false,
      };
    }
    return { selected: null, expanded: [], confirmed: false, following: true };
  });
  const numbers = episodes.map((e) => e.number).join(",");

  // A new episode list: follow the default, or drop what no longer exists.
  useEffect(() => {
    // While the listing loads there is no list to judge the stored choice by.
    if (!numbers) return;
    const present = new Set(numbers.split(",").map(Number));
    setState((s) => {
      if (s.following)
        return { ...s, selected: defaultNumber, expanded: defaultNumber !== null ? [defaultNumber] : [] };
      const gone = s.selected !== null && !present.has(s.selected);
      return {
        ...s,
        selected: gone ? null : s.selected,
        confirmed: gone ? false : s.confirmed,
        expanded: s.expanded.filter((n) => present.has(n)),
      };
    });
  }, [numbers, defaultNumber]);

  useEffect(() => {
    if (!numbers) return;
    writeRedrawViewState(project.id, project.path, {
      episodeStateInitialized: true,
      expandedEpisodeNumbers: [...state.expanded].sort((a, b) => a - b),
      selectedEpisodeNumber: state.confirmed ? state.selected : null,
    });
  }, [project.id, project.path, numbers, state]);

  // Scroll position: stored at most once a frame, restored after the list changes.
  const restoring = useRef(true);
  const frame = useRef(0);
  useLayoutEffect(() => {
    const element = scroller.current;
    const target = stored.current?.scrollTop ?? 0;
    if (!element || !numbers || !restoring.current) return;
    const id = requestAnimationFrame(() => {
      element.scrollTop = target;
      if (Math.abs(element.scrollTop - target) <= 1) restoring.current = false;
    });
    return () => cancelAnimationFrame(id);
  }, [numbers, scroller]);
  useEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const store = () => {
      if (!restoring.current)
        writeRedrawViewState(project.id, project.path, { scrollTop: Math.max(0, element.scrollTop) });
    };
    const onScroll = () => {
      if (frame.current) return;
      frame.current = requestAnimationFrame(() => {
        frame.current = 0;
        store();
      });
    };
    element.addEventListener("scroll", onScroll, { passive: true });
    return () => {
      element.removeEventListener("scroll", onScroll);
      cancelAnimationFrame(frame.current);
      frame.current = 0;
      store();
    };
  }, [project.id, project.path, scroller]);

  const confirm = (n: number, expand: boolean | "toggle") =>
    setState((s) => {
      const open = s.expanded.includes(n);
      const shouldOpen = expand === "toggle" ? !open : expand || open;
      return {
        selected: n,
        confirmed: true,
        following: false,
        expanded: shouldOpen ? (open ? s.expanded : [...s.expanded, n]) : s.expanded.filter((x) => x !== n),
      };
    });

  /** From the navigation bar: select and open the episode, then bring its card under the bar. */
  const navigate = (n: number, board: HTMLElement | null, nav: HTMLElement | null) => {
    restoring.current = false;
    confirm(n, true);
    requestAnimationFrame(() => {
      const element = scroller.current;
      const card = board?.querySelector<HTMLElement>(`[data-episode-number="${n}"]`);
      if (!element || !card) return;
      const navHeight = nav?.getBoundingClientRect().height ?? 0;
      const top =
        card.getBoundingClientRect().top -
        element.getBoundingClientRect().top +
        element.scrollTop -
        navHeight -
        NAV_GAP;
      const missing = Math.ceil(top - (element.scrollHeight - element.clientHeight));
      if (missing > 0) board?.style.setProperty("--redraw-episode-scroll-reserve", `${missing}px`);
      element.scrollTo({ top, behavior: "smooth" });
    });
  };

  return {
    following: state.following,
    selected: state.selected,
    expanded: state.expanded,
    toggle: (n: number) => {
      restoring.current = false;
      confirm(n, "toggle");
    },
    navigate,
  };
}
