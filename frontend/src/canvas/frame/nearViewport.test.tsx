// @vitest-environment jsdom
import { act, cleanup, render } from "@testing-library/react";
import { useRef } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useNearViewport } from "./nearViewport";

class FakeObserver {
  static made: FakeObserver[] = [];
  watched = new Set<Element>();
  disconnected = false;
  constructor(readonly callback: IntersectionObserverCallback) {
    FakeObserver.made.push(this);
  }
  observe(element: Element) {
    this.watched.add(element);
  }
  unobserve(element: Element) {
    this.watched.delete(element);
  }
  disconnect() {
    this.disconnected = true;
    this.watched.clear();
  }
  bringNear(element: Element) {
    const entry = { target: element, isIntersecting: true } as IntersectionObserverEntry;
    act(() => this.callback([entry], this as unknown as IntersectionObserver));
  }
}

function Box({ id }: { id: string }) {
  const ref = useRef<HTMLDivElement>(null);
  const near = useNearViewport(ref);
  return <div ref={ref} data-testid={id} data-near={near} />;
}

function Boxes({ ids }: { ids: string[] }) {
  return ids.map((id) => <Box key={id} id={id} />);
}

describe("near-viewport watching", () => {
  beforeEach(() => {
    FakeObserver.made = [];
    vi.stubGlobal("IntersectionObserver", FakeObserver);
  });
  afterEach(() => {
    cleanup();
    vi.unstubAllGlobals();
  });

  it("shares one observer and lets it go with the last element, so a closed canvas keeps none of its boxes", () => {
    const view = render(<Boxes ids={["a", "b"]} />);
    expect(FakeObserver.made).toHaveLength(1);
    const [observer] = FakeObserver.made;
    expect(observer.watched.size).toBe(2);

    view.rerender(<Boxes ids={["b"]} />);
    expect(observer.disconnected).toBe(false);
    view.unmount();
    expect(observer.disconnected).toBe(true);

    // The next canvas gets an observer of its own.
    render(<Boxes ids={["c"]} />);
    expect(FakeObserver.made).toHaveLength(2);
    expect(FakeObserver.made[1].watched.size).toBe(1);
  });

  it("marks an element near for good and stops watching it", () => {
    const view = render(<Boxes ids={["a", "b"]} />);
    const [observer] = FakeObserver.made;
    const a = view.getByTestId("a");
    observer.bringNear(a);
    expect(a.dataset.near).toBe("true");
    expect(view.getByTestId("b").dataset.near).toBe("false");
    expect(observer.watched.has(a)).toBe(false);
    expect(observer.disconnected).toBe(false);

    observer.bringNear(view.getByTestId("b"));
    expect(observer.disconnected).toBe(true);
  });
});
