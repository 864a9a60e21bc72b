// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import "../../locales/i18n";
import type { CanvasNavigation, CanvasNavigationOption } from "../../canvas/frame/navigation";
import { SkillCanvasPage } from "../../canvas/frame/SkillCanvasPage";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const option = (id: string, kind: CanvasNavigationOption["kind"]): CanvasNavigationOption => ({
  id,
  kind,
  icon: kind === "item" ? "package" : "film",
  label: id.toUpperCase(),
  shortLabel: id.toUpperCase(),
  description: "",
});
const assets = option("assets", "item");
const episodes = [option("ep01", "episode"), option("ep02", "episode")];
const navigation: CanvasNavigation = {
  id: "drama:p",
  title: "P",
  subtitle: "",
  primaryOptions: [assets],
  episodeSection: { id: "episodes", label: "Episodes", icon: "film", quickJumpSize: 10, options: episodes },
  options: [assets, ...episodes],
  defaultOptionId: "assets",
};

function show(width: number) {
  vi.stubGlobal("matchMedia", (query: string) => ({
    matches: /max-width: 767/.test(query) && width < 768,
    addEventListener() {},
    removeEventListener() {},
  }));
  render(
    <SkillCanvasPage
      projectId="p"
      navigation={navigation}
      scopeKey="p:standard"
      isLoading={false}
      isEmpty={false}
      renderCanvas={(active) => <p>{active.id}</p>}
    />,
  );
  return screen.getByTestId("skill-canvas-navigation");
}

it.each([
  [1280, undefined],
  [767, "mobile"],
])("a %i px window lays the menu out as %s", (width, layout) => {
  expect(show(width).getAttribute("data-layout") ?? undefined).toBe(layout);
});

it("runs the menu across the top of a narrow window, and shows the chosen entry when collapsed", () => {
  const menu = show(600);
  const entries = () => [...menu.querySelectorAll("[data-testid^=skill-canvas-option-]")].map((el) => el.textContent);
  expect(entries()).toEqual(["ASSETS", "EP01", "EP02"]);
  fireEvent.click(screen.getByTestId("skill-canvas-option-ep02"));
  fireEvent.click(screen.getByTestId("skill-canvas-navigation-toggle"));
  expect(entries()).toEqual(["EP02"]);
  expect(screen.getByText("ep02")).toBeTruthy();
});
