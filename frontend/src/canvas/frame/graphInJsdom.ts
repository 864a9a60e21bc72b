// For tests that draw the real graph in jsdom: the graph measures its cards,
// and jsdom has no layout to report, so sizes are simply never observed.
export function stubResizeObserver(): void {
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  } as unknown as typeof ResizeObserver;
}
