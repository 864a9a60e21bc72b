// Small hooks every canvas shares: an interaction counter, a per-frame
// throttle for pointer-driven updates and a one-way "near the viewport" flag
// that keeps far-away media from loading.
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";

export function useCanvasInteraction() {
  const count = useRef(0);
  const [interacting, setInteracting] = useState(false);
  const beginCanvasInteraction = useCallback(() => {
    count.current += 1;
    setInteracting(true);
  }, []);
  const endCanvasInteraction = useCallback(() => {
    count.current = Math.max(0, count.current - 1);
    if (count.current === 0) setInteracting(false);
  }, []);
  const resetCanvasInteraction = useCallback(() => {
    count.current = 0;
    setInteracting(false);
  }, []);
  return { interacting, beginCanvasInteraction, endCanvasInteraction, resetCanvasInteraction };
}

/** Delivers only the latest scheduled value, once per animation frame. */
export function useFrameThrottle<T>(deliver: (value: T) => void) {
  const latest = useRef<{ value: T } | null>(null);
  const frame = useRef<number | null>(null);
  const target = useRef(deliver);
  useEffect(() => {
    target.current = deliver;
  });
  useEffect(
    () => () => {
      if (frame.current !== null) cancelAnimationFrame(frame.current);
      frame.current = null;
      latest.current = null;
    },
    [],
  );
  const flush = useCallback(() => {
    if (frame.current !== null) cancelAnimationFrame(frame.current);
    frame.current = null;
    const pending = latest.current;
    latest.current = null;
    if (pending) target.current(pending.value);
  }, []);
  const schedule = useCallback(
    (value: T) => {
      latest.current = { value };
      if (typeof requestAnimationFrame !== "function") {
        flush();
        return;
      }
      if (frame.current === null) frame.current = requestAnimationFrame(flush);
    },
    [flush],
  );
  return { schedule, flush };
}

// One observer per margin serves every element: a canvas mounts hundreds of
// media boxes at once, and an observer each costs more than the boxes.
const watchers = new Map<number, { observer: IntersectionObserver; seen: Map<Element, () => void> }>();

function watchNear(element: Element, margin: number, onNear: () => void): () => void {
  let watcher = watchers.get(margin);
  if (!watcher) {
    const seen = new Map<Element, () => void>();
    const observer = new IntersectionObserver(
      (entries) => {
        for (const entry of entries) {
          if (!entry.isIntersecting) continue;
          seen.get(entry.target)?.();
        }
      },
      { rootMargin: `${margin}px` },
    );
    watchers.set(margin, (watcher = { observer, seen }));
  }
  const { observer, seen } = watcher;
  seen.set(element, onNear);
  observer.observe(element);
  return () => {
    if (seen.get(element) !== onNear) return;
    seen.delete(element);
    observer.unobserve(element);
  };
}

/** True once, and for good, when the element comes within `margin` px of the visible area. */
export function useNearViewport(ref: RefObject<Element | null>, margin = 720): boolean {
  const [near, setNear] = useState(() => typeof IntersectionObserver === "undefined");
  useEffect(() => {
    if (near) return;
    const element = ref.current;
    if (!element) return;
    const stop = watchNear(element, margin, () => {
      stop();
      setNear(true);
    });
    return stop;
  }, [near, margin, ref]);
  return near;
}
