// @vitest-environment jsdom
// A settings document that is there but cannot be read is not an incomplete
// one: its values are not known, so none is shown as "not set".
import { cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { i18next } from "../../locales/i18n";
import { DramaWorkspacePanel } from "./DramaWorkspacePanel";
import { CONFIG_FILE, dramaPanelProps } from "./panelFixture";

beforeEach(() => i18next.changeLanguage("en"));
afterEach(cleanup);

const broken = { path: CONFIG_FILE, error: "JSON 解析错误: Unexpected end of JSON input" };

it.each([
  ["unreadable", broken, "Project settingsunreadable", "Configunreadable"],
  ["read, with nothing set", null, "Final video aspectNot set", "Configmissing"],
])("settings %s: the chips and the stage say so", (_case, refused, chips, stage) => {
  render(
    <DramaWorkspacePanel
      {...dramaPanelProps({ projectConfigRefused: refused, refusedDocuments: refused ? [refused] : [] })}
    />,
  );
  expect(screen.getByTestId("drama-settings-chips").textContent).toContain(chips);
  expect(screen.getByTestId("drama-settings-chips").textContent?.includes("Not set")).toBe(refused === null);
  expect(document.body.textContent).toContain(stage);
  expect(screen.queryByTestId("document-refused")?.textContent ?? null).toBe(
    refused && `${CONFIG_FILE} could not be read: JSON parse error: Unexpected end of JSON input`,
  );
});
