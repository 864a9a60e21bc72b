// @vitest-environment jsdom
import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { WorkbenchActionBar } from "./SectionFrame";

afterEach(() => vi.useRealTimers());

describe("an action with help", () => {
  it("shows its label and text in a tooltip a moment after the pointer rests on it", () => {
    vi.useFakeTimers();
    render(
      <WorkbenchActionBar
        actions={[
          {
            id: "process-new-assets",
            label: "Process new assets",
            instruction: "Define them",
            help: { label: "Why are there new assets?", content: "The storyboards name them." },
          },
        ]}
        callbacks={{ onRequestAgentInstruction: () => undefined }}
      />,
    );
    const button = screen.getByRole("button", { name: /Process new assets/ });
    fireEvent.pointerEnter(button);
    act(() => vi.advanceTimersByTime(200));
    expect(screen.queryByRole("tooltip")).toBeNull();
    act(() => vi.advanceTimersByTime(60));
    const tooltip = screen.getByRole("tooltip");
    expect(tooltip.textContent).toBe("Why are there new assets?The storyboards name them.");
    expect(button.getAttribute("aria-describedby")).toBe(tooltip.id);
    fireEvent.pointerLeave(button);
    expect(screen.queryByRole("tooltip")).toBeNull();
  });
});
