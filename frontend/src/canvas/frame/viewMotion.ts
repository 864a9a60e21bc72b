// Whether a canvas's view has come to rest. A press or a drag aimed while the
// view still pans or zooms lands somewhere else, and nodes that leave the
// drawn area meanwhile are drawn anew; the stage says so on its element
// (`data-view-settled`) for anything that aims at it from outside.
import { useCallback, useLayoutEffect, useMemo, useRef, type RefObject } from "react";

interface Motion {
  /** The first view has been placed. */
  placed: boolean;
  /** A pan or zoom by the user or by a transition runs. */
  moving: boolean;
  /** Transitions asked for that have not ended yet. */
  pending: number;
}

export const isSettled = (motion: Motion) => motion.placed && !motion.moving && motion.pending === 0;

export function useViewMotion(box: RefObject<HTMLElement | null>) {
  const motion = useRef<Motion>({ placed: false, moving: false, pending: 0 });
  // Written straight to the element: a moving view must not re-render the graph.
  const publish = useCallback(() => {
    box.current?.setAttribute("data-view-settled", String(isSettled(motion.current)));
  }, [box]);
  useLayoutEffect(publish, [publish]);

  /** Follows a transition the stage started until it ends, however it ends. */
  const follow = useCallback(
    (transition: Promise<unknown>) => {
      motion.current.pending += 1;
      publish();
      void transition
        .catch(() => undefined)
        .then(() => {
          motion.current.pending -= 1;
          publish();
        });
    },
    [publish],
  );
  const placed = useCallback(() => {
    motion.current.placed = true;
    publish();
  }, [publish]);
  const moving = useCallback(
    (on: boolean) => {
      motion.current.moving = on;
      publish();
    },
    [publish],
  );
  return useMemo(() => ({ follow, placed, moving }), [follow, placed, moving]);
}
