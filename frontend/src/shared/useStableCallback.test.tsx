// @vitest-environment jsdom
import { renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useStableCallback } from "./useStableCallback";

describe("stable callback", () => {
  it("keeps one identity across renders and calls the newest function", () => {
    const view = renderHook(({ label }) => useStableCallback((n: number) => `${label}${n}`), {
      initialProps: { label: "en" },
    });
    const first = view.result.current;
    expect(first(1)).toBe("en1");
    view.rerender({ label: "zh" });
    expect(view.result.current).toBe(first);
    expect(first(2)).toBe("zh2");
  });
});
