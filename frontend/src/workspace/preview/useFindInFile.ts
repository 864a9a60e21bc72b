import { useEffect, useMemo, useRef, useState } from "react";
import { findMatches, nextMatchIndex, previousMatchIndex, type TextMatch } from "./findInFile";

const NO_MATCHES: TextMatch[] = [];

/**
 * The inspector's find-in-file state for one file: a new path closes the
 * search and clears it. The matches are those in `text`, or what `search`
 * answers when the text is held elsewhere (a large document's worker).
 */
export function useFindInFile(path: string, text: string, search?: (query: string) => Promise<TextMatch[]>) {
  const [state, setState] = useState({ path, open: false, query: "", active: 0 });
  const current = state.path === path ? state : { path, open: false, query: "", active: 0 };
  if (current !== state) setState(current);
  const local = useMemo(() => (search ? null : findMatches(text, current.query)), [search, text, current.query]);
  const [answered, setAnswered] = useState<{ search: unknown; query: string; matches: TextMatch[] } | null>(null);
  useEffect(() => {
    if (!search) return;
    let live = true;
    void search(current.query).then((matches) => {
      if (live) setAnswered({ search, query: current.query, matches });
    });
    return () => {
      live = false;
    };
  }, [search, current.query]);
  const matches =
    local ??
    (answered && answered.search === search && answered.query === current.query ? answered.matches : NO_MATCHES);
  const active = matches.length === 0 ? 0 : Math.min(current.active, matches.length - 1);
  const inputRef = useRef<HTMLInputElement>(null);

  const focusInput = () =>
    requestAnimationFrame(() => {
      inputRef.current?.focus();
      inputRef.current?.select();
    });
  return {
    isOpen: current.open,
    query: current.query,
    matches,
    active,
    inputRef,
    open() {
      setState({ ...current, open: true });
      focusInput();
    },
    close: () => setState({ ...current, open: false, query: "", active: 0 }),
    setQuery: (query: string) => setState({ ...current, query, active: 0 }),
    next: () => setState({ ...current, active: nextMatchIndex(active, matches.length) }),
    previous: () => setState({ ...current, active: previousMatchIndex(active, matches.length) }),
  };
}

export type FindInFile = ReturnType<typeof useFindInFile>;
