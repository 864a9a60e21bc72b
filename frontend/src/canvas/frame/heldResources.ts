// For tests: what a view leaves behind in the page after it unmounts. Each
// of these outlives the view's elements and keeps them (and whatever their
// closures hold) for as long as the page lives: listeners on window and
// document, observers still watching something, intervals and animation
// frames still pending, object URLs not revoked.

export interface HeldResources {
  listeners: number;
  observed: number;
  intervals: number;
  frames: number;
  objectUrls: number;
}

type Restore = () => void;

// Each listener function gets a number of its own, across window and document.
interface ListenerIds {
  of: WeakMap<object, number>;
  next: number;
}

function trackListeners(target: EventTarget, name: string, live: Set<string>, ids: ListenerIds, restores: Restore[]) {
  const add = target.addEventListener;
  const remove = target.removeEventListener;
  const key = (type: string, listener: unknown, options?: boolean | EventListenerOptions) => {
    if (listener === null || (typeof listener !== "object" && typeof listener !== "function")) return null;
    const fn = listener as object;
    if (!ids.of.has(fn)) ids.of.set(fn, ++ids.next);
    const capture = typeof options === "boolean" ? options : Boolean(options?.capture);
    return `${name}|${type}|${ids.of.get(fn)}|${capture}`;
  };
  target.addEventListener = function (type, listener, options) {
    const found = key(type, listener, options);
    const settings = typeof options === "object" ? options : undefined;
    if (found && !settings?.once) {
      live.add(found);
      // A listener added with a signal goes when the signal aborts.
      settings?.signal?.addEventListener("abort", () => live.delete(found));
    }
    return add.call(this, type, listener, options);
  };
  target.removeEventListener = function (type, listener, options) {
    const found = key(type, listener, options);
    if (found) live.delete(found);
    return remove.call(this, type, listener, options);
  };
  restores.push(() => {
    target.addEventListener = add;
    target.removeEventListener = remove;
  });
}

/** An observer class whose instances count the targets they still watch. */
function countingObserver<T extends new (...args: never[]) => object>(
  Base: T | undefined,
  watched: Map<object, Set<unknown>>,
) {
  const Parent = (Base ?? class {}) as new (...args: unknown[]) => {
    observe?(target: unknown, options?: unknown): void;
    unobserve?(target: unknown): void;
    disconnect?(): void;
  };
  return class extends Parent {
    observe(target: unknown, options?: unknown) {
      let targets = watched.get(this);
      if (!targets) watched.set(this, (targets = new Set()));
      targets.add(target);
      super.observe?.(target, options);
    }
    unobserve(target: unknown) {
      watched.get(this)?.delete(target);
      super.unobserve?.(target);
    }
    disconnect() {
      watched.delete(this);
      super.disconnect?.();
    }
  };
}

type Loose = (...args: unknown[]) => unknown;

/**
 * Counts the handles `make` answers until `drop` is called with them (or,
 * with `endsWhenCalled`, until the callback given to `make` runs). Where the
 * page has no `make` (jsdom makes no object URLs), a made-up handle stands in.
 */
function countHandles(
  owner: object,
  make: string,
  drop: string,
  live: Set<unknown>,
  restores: Restore[],
  endsWhenCalled = false,
) {
  const target = owner as Record<string, Loose | undefined>;
  const original = { make: target[make], drop: target[drop] };
  let made = 0;
  target[make] = (...args: unknown[]) => {
    const callback = args[0];
    if (endsWhenCalled && typeof callback === "function")
      args[0] = (...inner: unknown[]) => {
        live.delete(handle);
        return (callback as Loose)(...inner);
      };
    // Read by the wrapped callback only once it runs, after this is set.
    const handle: unknown = original.make ? original.make.apply(owner, args) : `${make}:${++made}`;
    live.add(handle);
    return handle;
  };
  target[drop] = (handle: unknown) => {
    live.delete(handle);
    original.drop?.call(owner, handle);
  };
  restores.push(() => {
    target[make] = original.make;
    target[drop] = original.drop;
  });
}

/** Starts counting; `held()` answers what is held now, `stop()` puts the page's own functions back. */
export function trackHeldResources() {
  const restores: Restore[] = [];
  const listeners = new Set<string>();
  const ids: ListenerIds = { of: new WeakMap(), next: 0 };
  trackListeners(window, "window", listeners, ids, restores);
  trackListeners(document, "document", listeners, ids, restores);

  const watched = new Map<object, Set<unknown>>();
  for (const name of ["ResizeObserver", "IntersectionObserver", "MutationObserver"] as const) {
    const original = (globalThis as Record<string, unknown>)[name];
    (globalThis as Record<string, unknown>)[name] = countingObserver(
      original as (new (...args: never[]) => object) | undefined,
      watched,
    );
    restores.push(() => ((globalThis as Record<string, unknown>)[name] = original));
  }

  const intervals = new Set<unknown>();
  countHandles(window, "setInterval", "clearInterval", intervals, restores);
  const frames = new Set<unknown>();
  countHandles(window, "requestAnimationFrame", "cancelAnimationFrame", frames, restores, true);
  const urls = new Set<unknown>();
  countHandles(URL, "createObjectURL", "revokeObjectURL", urls, restores);

  return {
    held(): HeldResources {
      let observed = 0;
      for (const targets of watched.values()) observed += targets.size;
      return {
        listeners: listeners.size,
        observed,
        intervals: intervals.size,
        frames: frames.size,
        objectUrls: urls.size,
      };
    },
    stop() {
      for (const restore of restores.reverse()) restore();
    },
  };
}
