// @vitest-environment jsdom
import { act, cleanup, render, renderHook } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { useDesktopPanels } from "./useDesktopPanels";
import type { Workflow } from "./panelState";

afterEach(cleanup);

interface Props {
  projectId: string | null;
  workflow: Workflow;
}

/** The desktop's panels with their title-bar canvas button, pressed as the user does. */
function desktop(start: Props) {
  const hook = renderHook((props: Props) => useDesktopPanels(props.projectId, props.workflow), {
    initialProps: start,
  });
  const press = () => {
    const bar = render(hook.result.current.actions(false));
    act(() => bar.getByTestId("panel-action-canvas").click());
    bar.unmount();
  };
  const shown = () => {
    const { panel, mainView } = hook.result.current.panels;
    return panel === "canvas" || mainView === "canvas";
  };
  return { hook, press, shown };
}

describe("the canvas button while the project switch is under way", () => {
  // The press lands on what the page knows at that moment; the project's
  // workflow (its record, its index) arrives afterwards.
  it.each<[string, Props, Props]>([
    [
      "pressed on the previous plain project",
      { projectId: "plain", workflow: null },
      { projectId: "drama", workflow: "drama" },
    ],
    [
      "pressed before the drama files were indexed",
      { projectId: "drama", workflow: null },
      { projectId: "drama", workflow: "drama" },
    ],
    [
      "pressed before the redraw project was known",
      { projectId: "plain", workflow: null },
      { projectId: "redraw", workflow: "redraw" },
    ],
    [
      "pressed on a drama project left for a plain one",
      { projectId: "drama", workflow: "drama" },
      { projectId: "plain", workflow: null },
    ],
  ])("%s: the canvas stays open, and the next press closes it", (_, before, after) => {
    const { hook, press, shown } = desktop(before);
    press();
    expect(shown()).toBe(true);
    hook.rerender(after);
    expect(shown()).toBe(true);
    press();
    expect(shown()).toBe(false);
    press();
    expect(shown()).toBe(true);
  });
});
