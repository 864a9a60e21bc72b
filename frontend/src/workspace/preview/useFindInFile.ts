import { useMemo, useRef, useState } from "react";
import { findMatches, nextMatchIndex, previousMatchIndex } from "./findInFile";

/** The inspector's find-in-file state for one file: a new path closes the search and clears it. */
export function useFindInFile(path: string, text: string) {
  const [state, setState] = useState({ path, open: false, query: "", active: 0 });
  const current = state.path === path ? state : { path, open: false, query: "", active: 0 };
  if (current !== state) setState(current);
  const matches = useMemo(() => findMatches(text, current.query), [text, current.query]);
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
