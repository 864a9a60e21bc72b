// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { toast } from "sonner";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ThemeProvider } from "../shared/theme/ThemeProvider";
import { AppToaster } from "./AppToaster";

beforeEach(() => {
  vi.useFakeTimers({ shouldAdvanceTime: true });
  window.matchMedia = () => ({ matches: false, addEventListener() {}, removeEventListener() {} }) as never;
});

afterEach(() => {
  act(() => toast.dismiss());
  cleanup();
  vi.useRealTimers();
});

const LIFETIME = 4_000;

describe("a notice with an action", () => {
  it.each([
    ["left alone", false, () => undefined, () => undefined],
    [
      "hovered",
      true,
      (undo: HTMLElement) => fireEvent.mouseEnter(undo.closest("ol")!),
      (undo: HTMLElement) => fireEvent.mouseLeave(undo.closest("ol")!),
    ],
    ["focused", true, (undo: HTMLElement) => undo.focus(), (undo: HTMLElement) => undo.blur()],
  ])("keeps its time while the user is on it: %s", async (_, kept, enter, leave) => {
    render(
      <ThemeProvider>
        <AppToaster />
      </ThemeProvider>,
    );
    act(() => void toast("Replaced", { duration: LIFETIME, action: { label: "Undo", onClick: () => undefined } }));
    const undo = await screen.findByRole("button", { name: "Undo" });
    act(() => enter(undo));
    await act(() => vi.advanceTimersByTimeAsync(LIFETIME * 3));
    expect(screen.queryByRole("button", { name: "Undo" }) !== null).toBe(kept);
    if (!kept) return;
    // Once the user moves away the time runs again.
    act(() => leave(undo));
    await act(() => vi.advanceTimersByTimeAsync(LIFETIME * 3));
    expect(screen.queryByRole("button", { name: "Undo" })).toBeNull();
  });
});
