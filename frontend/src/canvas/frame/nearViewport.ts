// The one-way "near the viewport" flag that keeps far-away media of a canvas
// from loading.
import { useEffect, useState, type RefObject } from "react";

// One observer per margin serves every element: a canvas mounts hundreds of
// media boxes at once, and an observer each costs more than the boxes. It
// ends with the last element it watches, so a closed canvas leaves nothing
// behind in it.
interface Watcher {
  observer: IntersectionObserver;
  seen: Map<Element, () => void>;
}
const watchers = new Map<number, Watcher>();

// Apart from watchNear: a closure made there would share its scope, and so
// keep the first element it watched (with its whole detached tree) for as
// long as the observer lives.
function newWatcher(margin: number): Watcher {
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
  return { observer, seen };
}

function watchNear(element: Element, margin: number, onNear: () => void): () => void {
  let watcher = watchers.get(margin);
  if (!watcher) watchers.set(margin, (watcher = newWatcher(margin)));
  const { observer, seen } = watcher;
  seen.set(element, onNear);
  observer.observe(element);
  return () => {
    if (seen.get(element) !== onNear) return;
    seen.delete(element);
    observer.unobserve(element);
    if (seen.size > 0 || watchers.get(margin)?.observer !== observer) return;
    observer.disconnect();
    watchers.delete(margin);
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
