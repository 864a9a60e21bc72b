import { useLayoutEffect, type RefObject } from "react";

/**
 * How far to move a box sideways so that it lies inside a window `width`
 * wide, `margin` px from its edges; a box wider than that keeps its left
 * edge inside.
 */
export function shiftIntoWindow(box: { left: number; right: number }, width: number, margin = 8): number {
  return Math.max(margin - box.left, Math.min(0, width - margin - box.right));
}

/**
 * Keeps a popup anchored beside its button inside the window while it is
 * `shown`: a button near the window's right edge would otherwise open it past
 * that edge, out of reach.
 */
export function useKeepInWindow(ref: RefObject<HTMLElement | null>, shown: boolean) {
  useLayoutEffect(() => {
    const element = ref.current;
    if (!shown || !element) return;
    const place = () => {
      element.style.translate = "";
      const shift = shiftIntoWindow(element.getBoundingClientRect(), window.innerWidth);
      if (shift) element.style.translate = `${Math.round(shift)}px 0`;
    };
    place();
    window.addEventListener("resize", place);
    return () => window.removeEventListener("resize", place);
  }, [ref, shown]);
}
