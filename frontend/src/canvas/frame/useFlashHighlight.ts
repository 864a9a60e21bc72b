import { useCallback, useEffect, useRef, useState } from "react";

const HIGHLIGHT_MS = 1800;

/**
 * The node drawn highlighted for a moment after the view was brought to it.
 * A new flash replaces the one running, and none outlives the canvas.
 */
export function useFlashHighlight(): [highlighted: string | null, flash: (id: string) => void] {
  const [highlighted, setHighlighted] = useState<string | null>(null);
  const timer = useRef<number | undefined>(undefined);
  const flash = useCallback((id: string) => {
    setHighlighted(id);
    window.clearTimeout(timer.current);
    timer.current = window.setTimeout(() => setHighlighted(null), HIGHLIGHT_MS);
  }, []);
  useEffect(() => () => window.clearTimeout(timer.current), []);
  return [highlighted, flash];
}
