// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { useArtifactRefreshes } from "./useArtifactRefreshes";

afterEach(() => vi.useRealTimers());

describe("refreshes after an artifact is ready", () => {
  it("runs at 800, 1,500 and 4,000 ms; a new signal of the project replaces its pending ones", () => {
    vi.useFakeTimers();
    const runs: [string, number][] = [];
    const { result, unmount } = renderHook(() => useArtifactRefreshes((id) => runs.push([id, Date.now()])));
    const start = Date.now();
    act(() => result.current("A"));
    act(() => result.current("B"));
    act(() => vi.advanceTimersByTime(1000));
    act(() => result.current("A"));
    act(() => vi.advanceTimersByTime(10_000));
    const at = (id: string) => runs.filter(([p]) => p === id).map(([, time]) => time - start);
    expect(at("A")).toEqual([800, 1800, 2500, 5000]);
    expect(at("B")).toEqual([800, 1500, 4000]);
    act(() => result.current("A"));
    unmount();
    act(() => vi.advanceTimersByTime(10_000));
    expect(runs).toHaveLength(7);
  });
});
