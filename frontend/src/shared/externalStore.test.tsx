// @vitest-environment jsdom
import { act, render } from "@testing-library/react";
import { useCallback } from "react";
import { describe, expect, it } from "vitest";
import { createExternalStore, shallowEqual, useStoreSelector } from "./externalStore";

type State = Record<string, { text: string }>;

function Reader({
  store,
  id,
  seen,
}: {
  store: ReturnType<typeof createExternalStore<State>>;
  id: string;
  seen: string[];
}) {
  const select = useCallback((s: State) => s[id]?.text ?? "", [id]);
  const text = useStoreSelector(store.subscribe, store.get, select);
  seen.push(text);
  return <span>{text}</span>;
}

describe("store selector", () => {
  it("re-renders for its own slice only, and follows a new selector", () => {
    const store = createExternalStore<State>({ a: { text: "a1" }, b: { text: "b1" } });
    const seen: string[] = [];
    const view = render(<Reader store={store} id="a" seen={seen} />);
    act(() => store.set((s) => ({ ...s, b: { text: "b2" } })));
    expect(seen).toEqual(["a1"]);
    act(() => store.set((s) => ({ ...s, a: { text: "a2" } })));
    expect(seen).toEqual(["a1", "a2"]);
    view.rerender(<Reader store={store} id="b" seen={seen} />);
    expect(view.container.textContent).toBe("b2");
  });

  it.each([
    [{ x: 1, y: "s" }, { x: 1, y: "s" }, true],
    [{ x: 1 }, { x: 1, y: undefined }, false],
    [{ x: [] as number[] }, { x: [] as number[] }, false],
    [{ x: 1 }, { x: 2 }, false],
  ])("shallowEqual(%o, %o) is %s", (a, b, expected) => {
    expect(shallowEqual<object>(a, b)).toBe(expected);
  });
});
