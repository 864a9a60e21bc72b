import { useCallback, useLayoutEffect, useRef } from "react";

/**
 * A callback whose identity never changes and which always calls the function
 * of the latest render. A `useCallback` kept across renders holds the whole
 * scope of the render that made it, and through the callbacks in that scope
 * every earlier render too; this keeps only the newest function. Call it from
 * handlers and effects, not while rendering.
 */
export function useStableCallback<A extends unknown[], R>(fn: (...args: A) => R): (...args: A) => R {
  const latest = useRef(fn);
  useLayoutEffect(() => {
    latest.current = fn;
  });
  return useCallback((...args: A) => latest.current(...args), []);
}
