import { useEffect, useState } from "react";

/**
 * How many of `total` items to render now: `step` at first, then `step` more
 * on each animation frame, so a long list of heavy items (video stills)
 * mounts over several short tasks instead of one long one.
 */
export function useProgressiveCount(total: number, step: number): number {
  const [shown, setShown] = useState(Math.min(total, step));
  useEffect(() => {
    if (shown >= total) return;
    const frame = requestAnimationFrame(() => setShown((n) => Math.min(total, n + step)));
    return () => cancelAnimationFrame(frame);
  }, [shown, total, step]);
  return Math.min(shown, total);
}
