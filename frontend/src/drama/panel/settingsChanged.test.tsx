// @vitest-environment jsdom
// The settings file rewritten under an unsaved edit (the agent added a member,
// then the panel read the file again): the edit stays, and the user says
// whether it goes over the new file.
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { workspaceFile } from "../../bridge/recordFixtures";
import { i18next } from "../../locales/i18n";
import { dropHeldEdits } from "../../shared/lib/useHeldEdit";
import { readDramaProjectConfig } from "../model/projectConfig";
import { DramaWorkspacePanel } from "./DramaWorkspacePanel";
import { CONFIG_FILE, dramaPanelProps } from "./panelFixture";

beforeEach(() => i18next.changeLanguage("en"));
afterEach(() => {
  cleanup();
  dropHeldEdits();
});

const read = (text: string) => {
  const file = workspaceFile(CONFIG_FILE, text);
  return { projectConfig: readDramaProjectConfig(file), projectConfigVersion: file.version! };
};
const style = (name: string, note = "") =>
  read(`{\n  "visualStyle": "${name}"${note && `,\n  "agentNote": "${note}"`}\n}\n`);
const before = style("Ink");
const rewritten = style("Ink", "checked");
const field = () => screen.getByTestId<HTMLInputElement>("drama-visual-style-input");

it.each([
  ["goes over the new file", "Overwrite with my edit", "Watercolor", ["Watercolor"]],
  ["is dropped for the new file", "Discard my edit and reload", "Ink", []],
  ["stays to be saved later", "Keep editing", "Watercolor", []],
])("an edit the file changed under %s", async (_case, answer, shown, saves) => {
  const saved: string[] = [];
  // A save writes the file, which the panel is then given as read.
  const props = dramaPanelProps({
    onSaveProjectConfig: async (config) => {
      saved.push(config.visualStyleName);
      view.rerender(<DramaWorkspacePanel {...props} {...style(config.visualStyleName, "checked")} />);
      return true;
    },
  });
  const view = render(<DramaWorkspacePanel {...props} {...before} />);
  fireEvent.click(screen.getByTestId("drama-settings-toggle"));
  fireEvent.change(field(), { target: { value: "Watercolor" } });
  view.rerender(<DramaWorkspacePanel {...props} {...rewritten} />);

  const dialog = await screen.findByRole("alertdialog");
  expect(dialog.textContent).toContain(`${CONFIG_FILE} was changed by another program`);
  expect(field().value).toBe("Watercolor");
  fireEvent.click(screen.getByRole("button", { name: answer }));
  await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  expect(field().value).toBe(shown);
  expect(saved).toEqual(saves);
});
