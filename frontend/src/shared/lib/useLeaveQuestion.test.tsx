// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { confirmLeaving, hasUnsavedEdits } from "./unsavedEdits";
import { useLeaveQuestion } from "./useLeaveQuestion";

describe("an editor's question before its unsaved edit is dropped", () => {
  it.each([
    ["keeps editing", false],
    ["saves or discards", true],
  ])("a move waits while the user %s", async (_, go) => {
    const view = renderHook(({ dirty }) => useLeaveQuestion(dirty), { initialProps: { dirty: true } });
    expect(hasUnsavedEdits()).toBe(true);
    let left: Promise<boolean> = Promise.resolve(false);
    act(() => void (left = confirmLeaving("project")));
    expect(view.result.current.question?.reason).toBe("project");
    act(() => view.result.current.settle(go));
    expect(await left).toBe(go);
    expect(view.result.current.question).toBeNull();
    view.unmount();
  });

  it("asks nothing once saved, and answers stay when the editor goes away mid-question", async () => {
    const view = renderHook(({ dirty }) => useLeaveQuestion(dirty), { initialProps: { dirty: true } });
    let left: Promise<boolean> = Promise.resolve(true);
    act(() => void (left = confirmLeaving("window")));
    view.unmount();
    expect(await left).toBe(false);
    expect(hasUnsavedEdits()).toBe(false);

    const saved = renderHook(({ dirty }) => useLeaveQuestion(dirty), { initialProps: { dirty: true } });
    saved.rerender({ dirty: false });
    expect(await confirmLeaving("project")).toBe(true);
    expect(saved.result.current.question).toBeNull();
  });
});
