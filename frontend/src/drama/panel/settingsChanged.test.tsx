// @vitest-environment jsdom
// The settings file rewritten under an unsaved edit (the agent changed a
// setting and added members, then the panel read the file again): the edit
// stays, the user says whether it goes over the new file, and only what the
// user changed goes over it.
import { changedRefusal } from "../../shared/lib/unsavedEdits";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { workspaceFile } from "../../bridge/recordFixtures";
import { i18next } from "../../locales/i18n";
import { dropHeldEdits } from "../../shared/lib/useHeldEdit";
import { readDramaProjectConfig, type DramaSetting, type DramaProjectConfig } from "../model/projectConfig";
import { projectConfigText } from "../projectConfigText";
import { DramaWorkspacePanel } from "./DramaWorkspacePanel";
import { CONFIG_FILE, dramaPanelProps } from "./panelFixture";

beforeEach(() => i18next.changeLanguage("en"));
afterEach(() => {
  cleanup();
  dropHeldEdits();
});

const document = (members: Record<string, unknown>) =>
  `${JSON.stringify({ projectConfig: { visualStyle: { name: "Ink" }, redraw: { imageConcurrencyCap: 50 }, ...members } }, null, 2)}\n`;
const BEFORE = document({});
// The agent lowers a setting the form holds but the user never touched, and adds a member of its own.
const BY_AGENT = document({ redraw: { imageConcurrencyCap: 7 }, agentNote: "checked" });
const field = () => screen.getByTestId<HTMLInputElement>("drama-visual-style-input");
const projectConfig = (text: string) => JSON.parse(text).projectConfig as Record<string, unknown>;

/**
 * The panel over a pretend settings file: a save writes over the version the
 * panel was given, else is refused and the panel is given the file as it is.
 */
function panelOverDisk() {
  const disk = { text: BEFORE };
  let shown = BEFORE;
  const read = (text: string) => {
    shown = text;
    const file = workspaceFile(CONFIG_FILE, text);
    return { projectConfig: readDramaProjectConfig(file), projectConfigVersion: file.version! };
  };
  const props = dramaPanelProps({
    onSaveProjectConfig: async (config: DramaProjectConfig, changed?: readonly DramaSetting[]) => {
      if (shown !== disk.text) {
        view.rerender(<DramaWorkspacePanel {...props} {...read(disk.text)} />);
        return changedRefusal(CONFIG_FILE);
      }
      const next = projectConfigText(config, disk.text, "Film", changed);
      if (!next.ok) return () => next.error;
      disk.text = next.text;
      view.rerender(<DramaWorkspacePanel {...props} {...read(disk.text)} />);
      return true;
    },
  });
  const view = render(<DramaWorkspacePanel {...props} {...read(BEFORE)} />);
  fireEvent.click(screen.getByTestId("drama-settings-toggle"));
  return {
    disk,
    /** The agent writes the file; `reread` when the panel reads it at once. */
    agentWrites(text: string, reread: boolean) {
      disk.text = text;
      if (reread) view.rerender(<DramaWorkspacePanel {...props} {...read(text)} />);
    },
  };
}

it.each([
  ["goes over the new file", "Overwrite with my edit", "Watercolor", true],
  ["is dropped for the new file", "Discard my edit and reload", "Ink", false],
  ["stays to be saved later", "Keep editing", "Watercolor", false],
])("an edit the file changed under %s, and the agent's values stay", async (_case, answer, shown, written) => {
  const { disk, agentWrites } = panelOverDisk();
  fireEvent.change(field(), { target: { value: "Watercolor" } });
  agentWrites(BY_AGENT, true);

  const dialog = await screen.findByRole("alertdialog");
  expect(dialog.textContent).toContain(`${CONFIG_FILE} was changed by another program`);
  expect(field().value).toBe("Watercolor");
  fireEvent.click(screen.getByRole("button", { name: answer }));
  await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  expect(field().value).toBe(shown);
  const config = projectConfig(disk.text);
  expect(config.visualStyle).toMatchObject({ name: written ? "Watercolor" : "Ink" });
  expect(config.redraw).toEqual({ imageConcurrencyCap: 7 });
  expect(config.agentNote).toBe("checked");
});

it.each([
  ["a save the file changed under was refused", false],
  ["the user went on editing over the new file", true],
])("after %s, a save writes only what the user changed", async (_case, reread) => {
  const { disk, agentWrites } = panelOverDisk();
  fireEvent.change(field(), { target: { value: "Watercolor" } });
  agentWrites(BY_AGENT, reread);
  if (!reread) await act(async () => fireEvent.click(screen.getByTestId("drama-save-config")));
  await screen.findByRole("alertdialog");
  expect(projectConfig(disk.text).visualStyle).toEqual({ name: "Ink" });

  fireEvent.click(screen.getByRole("button", { name: "Keep editing" }));
  await act(async () => fireEvent.click(screen.getByTestId("drama-save-config")));
  await waitFor(() => expect(projectConfig(disk.text).visualStyle).toMatchObject({ name: "Watercolor" }));
  expect(projectConfig(disk.text).redraw).toEqual({ imageConcurrencyCap: 7 });
  expect(projectConfig(disk.text).agentNote).toBe("checked");
  expect(screen.queryByRole("alertdialog")).toBeNull();
});

it("takes a file changed only in what the form does not edit as the edit's base, without asking", async () => {
  const { disk, agentWrites } = panelOverDisk();
  fireEvent.change(field(), { target: { value: "Watercolor" } });
  agentWrites(document({ agentNote: "checked" }), true);
  await act(async () => {});
  expect(screen.queryByRole("alertdialog")).toBeNull();
  await act(async () => fireEvent.click(screen.getByTestId("drama-save-config")));
  await waitFor(() => expect(projectConfig(disk.text).visualStyle).toMatchObject({ name: "Watercolor" }));
  expect(projectConfig(disk.text).agentNote).toBe("checked");
});
