// State kept outside React so that only the components reading a slice of it
// re-render when that slice changes (a streaming reply must not re-render the
// whole desktop).
import { useRef, useSyncExternalStore } from "react";

export interface ExternalStore<T> {
  get(): T;
  set(next: T | ((current: T) => T)): void;
  subscribe(listener: () => void): () => void;
}

export function createExternalStore<T>(initial: T): ExternalStore<T> {
  let state = initial;
  const listeners = new Set<() => void>();
  return {
    get: () => state,
    set(next) {
      const value = typeof next === "function" ? (next as (current: T) => T)(state) : next;
      if (Object.is(value, state)) return;
      state = value;
      for (const listener of [...listeners]) listener();
    },
    subscribe(listener) {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
  };
}

/**
 * A slice of an external state; the component re-renders only when the slice
 * changes by `equal`. `select` should keep its identity while its inputs do.
 */
export function useStoreSelector<S, T>(
  subscribe: (listener: () => void) => () => void,
  getSnapshot: () => S,
  select: (state: S) => T,
  equal: (a: T, b: T) => boolean = Object.is,
): T {
  const cache = useRef<{ source: S; select: (state: S) => T; value: T } | null>(null);
  const read = () => {
    const source = getSnapshot();
    const cached = cache.current;
    if (cached && cached.source === source && cached.select === select) return cached.value;
    const fresh = select(source);
    const value = cached && equal(cached.value, fresh) ? cached.value : fresh;
    cache.current = { source, select, value };
    return value;
  };
  return useSyncExternalStore(subscribe, read);
}

/** Equal when both objects hold the same keys with identical values. */
export function shallowEqual<T extends object>(a: T, b: T): boolean {
  if (Object.is(a, b)) return true;
  const keys = Object.keys(a) as (keyof T)[];
  return keys.length === Object.keys(b).length && keys.every((k) => Object.is(a[k], b[k]));
}
