// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { DesktopLayout } from "./DesktopLayout";

afterEach(cleanup);
beforeEach(() => localStorage.clear());

const KEY = "mirevak.agent.workspacePanelWidth";
const width = () =>
  Number(screen.getByRole("separator", { name: "Resize workspace panel" }).getAttribute("aria-valuenow"));
const press = (key: string) =>
  fireEvent.keyDown(screen.getByRole("separator", { name: "Resize workspace panel" }), { key });

// jsdom measures nothing, so the layout uses the 1024-pixel window: a 184-pixel
// sidebar leaves the panel at most 1024 − 184 − 340 = 500 pixels.
it("resizes the panel by keys, stores it, and keeps a temporary share out of storage", () => {
  const layout = (ratio?: number) => (
    <DesktopLayout sidebar="side" workspacePanel="panel" workspacePanelTemporaryWidthRatio={ratio}>
      main
    </DesktopLayout>
  );
  const view = render(layout());
  expect(width()).toBe(410); // 40 % of the window
  press("ArrowLeft");
  expect(width()).toBe(450);
  expect(localStorage.getItem(KEY)).toBe("450");
  press("End");
  expect(width()).toBe(500);

  view.rerender(layout(0.5));
  expect(width()).toBe(420); // half of the room beside the sidebar
  press("ArrowRight");
  expect(width()).toBe(380);
  expect(localStorage.getItem(KEY)).toBe("500");

  view.rerender(layout());
  expect(width()).toBe(500);
});

it("starts at the widest with the max mode, whatever is stored", () => {
  localStorage.setItem(KEY, "350");
  render(
    <DesktopLayout sidebar="side" workspacePanel="panel" workspacePanelInitialWidth="max">
      main
    </DesktopLayout>,
  );
  expect(width()).toBe(500);
});

it("narrows the sidebar beside a panel without giving up the width the user chose", () => {
  localStorage.setItem("mirevak.agent.desktopSidebarWidth", "500");
  const sidebarWidth = () =>
    Number(screen.getByRole("separator", { name: "Resize sidebar" }).getAttribute("aria-valuenow"));
  const layout = (panel: boolean) => (
    <DesktopLayout sidebar="side" workspacePanel={panel ? "panel" : undefined}>
      main
    </DesktopLayout>
  );
  const view = render(layout(false));
  expect(sidebarWidth()).toBe(500);
  view.rerender(layout(true));
  expect(sidebarWidth()).toBe(1024 - 340 - 320); // what leaves room for the main column and the panel
  expect(localStorage.getItem("mirevak.agent.desktopSidebarWidth")).toBe("500");
  view.rerender(layout(false));
  expect(sidebarWidth()).toBe(500);
});
