// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import { Tooltip } from "./Tooltip";

beforeAll(() => {
  // The tooltip measures itself to keep inside the window.
  globalThis.ResizeObserver ??= class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
});
afterEach(() => vi.useRealTimers());

const rest = (element: HTMLElement, ms: number) => {
  fireEvent.pointerMove(element, { pointerType: "mouse" });
  act(() => vi.advanceTimersByTime(ms));
};
const shown = () => screen.queryByRole("tooltip")?.textContent ?? null;

describe("the page's tooltip", () => {
  it("opens a moment after the pointer rests, closes on a press, and leaves no native tooltip", () => {
    vi.useFakeTimers();
    render(
      <Tooltip label="Zoom in">
        <button type="button" aria-label="Zoom in">
          +
        </button>
      </Tooltip>,
    );
    const button = screen.getByRole("button", { name: "Zoom in" });
    rest(button, 300);
    expect(shown()).toBeNull();
    act(() => vi.advanceTimersByTime(300));
    expect(shown()).toBe("Zoom in");
    expect(button.getAttribute("aria-describedby")).toBe(screen.getByRole("tooltip").id);
    fireEvent.pointerDown(button, { pointerType: "mouse" });
    expect(shown()).toBeNull();
    // Resting on after the press does not bring it back until the pointer has left.
    rest(button, 1000);
    expect(shown()).toBeNull();
    expect(document.querySelector("[title]")).toBeNull();
  });

  it("opens on focus the keyboard moved there, not on focus handed back after Escape or given by a press", () => {
    render(
      <Tooltip label="Account">
        <button type="button">mira</button>
      </Tooltip>,
    );
    const button = screen.getByRole("button", { name: "mira" });
    const focusAfter = (key: string | null) => {
      act(() => button.blur());
      expect(shown()).toBeNull();
      if (key === null) fireEvent.pointerDown(document.body, { pointerType: "mouse" });
      else fireEvent.keyDown(document.body, { key });
      act(() => button.focus());
      const text = shown();
      if (key !== null) fireEvent.keyUp(document.body, { key });
      return text;
    };
    expect(focusAfter("Tab")).toBe("Account");
    // A menu closed with Escape (or Enter on its item) hands the focus back by itself.
    expect(focusAfter("Escape")).toBeNull();
    expect(focusAfter("Enter")).toBeNull();
    expect(focusAfter(null)).toBeNull();
    expect(focusAfter("ArrowDown")).toBe("Account");
  });

  it("keeps its element while the label comes and goes, and shows for a disabled control", () => {
    vi.useFakeTimers();
    const view = (label: string | undefined, disabled: boolean) => (
      <Tooltip label={label}>
        <button type="button" disabled={disabled}>
          Merge
        </button>
      </Tooltip>
    );
    const { rerender } = render(view(undefined, false));
    const button = screen.getByRole("button", { name: "Merge" });
    rest(button, 1000);
    expect(shown()).toBeNull();
    rerender(view("Needs the stage before", false));
    expect(screen.getByRole("button", { name: "Merge" })).toBe(button);
    fireEvent.pointerOut(button, { pointerType: "mouse", relatedTarget: document.body });
    rest(button, 1000);
    expect(shown()).toBe("Needs the stage before");
    fireEvent.pointerOut(button, { pointerType: "mouse", relatedTarget: document.body });
    expect(shown()).toBeNull();
    // A disabled button takes no pointer events: the box around it does.
    rerender(view("Needs the stage before", true));
    const box = screen.getByRole("button", { name: "Merge" }).parentElement!;
    rest(box, 1000);
    expect(shown()).toBe("Needs the stage before");
  });
});
