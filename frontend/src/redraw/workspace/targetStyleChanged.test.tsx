// @vitest-environment jsdom
// The settings file rewritten under an unsaved style prompt: the user says
// whether the edit goes over the new prompt; a change elsewhere in the file
// asks nothing.
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, expect, it } from "vitest";
import { i18next } from "../../locales/i18n";
import { dropHeldEdits } from "../../shared/lib/useHeldEdit";
import { TargetStylePrompt } from "./TargetStylePrompt";

beforeEach(() => i18next.changeLanguage("en"));
afterEach(() => {
  cleanup();
  dropHeldEdits();
});

/** The board with the user's text typed over "ink wash"; a save is read back as the board would. */
function typedOver(saves: string[]) {
  const board = (prompt: string, version: string) => (
    <TargetStylePrompt
      projectId="p1"
      prompt={prompt}
      path="project_config.json"
      version={version}
      onSave={async (text) => {
        saves.push(text);
        view.rerender(board(text, `saved ${saves.length}`));
      }}
    />
  );
  const view = render(board("ink wash", "v1"));
  fireEvent.click(screen.getByTestId("redraw-style-edit"));
  fireEvent.change(screen.getByTestId("redraw-style-input"), { target: { value: "watercolour" } });
  return (prompt: string, version: string) => view.rerender(board(prompt, version));
}

it.each([
  ["goes over the agent's prompt", "Overwrite with my edit", ["watercolour"], "watercolour"],
  ["is dropped for the agent's prompt", "Discard my edit and reload", [], "charcoal"],
  ["stays to be saved later", "Keep editing", [], "watercolour"],
])("an edit the agent rewrote the prompt under %s", async (_case, answer, written, shown) => {
  const saves: string[] = [];
  const reread = typedOver(saves);
  reread("charcoal", "v2");
  const dialog = await screen.findByRole("alertdialog");
  expect(dialog.textContent).toContain("project_config.json was changed by another program");
  await act(async () => fireEvent.click(screen.getByRole("button", { name: answer })));
  await waitFor(() => expect(screen.queryByRole("alertdialog")).toBeNull());
  expect(saves).toEqual(written);
  const field = screen.queryByTestId<HTMLTextAreaElement>("redraw-style-input");
  expect(field?.value ?? screen.getByTestId("redraw-style-text").textContent).toBe(shown);
});

it("takes a file changed elsewhere as the edit's base without asking", async () => {
  const saves: string[] = [];
  const reread = typedOver(saves);
  reread("ink wash", "v2");
  await act(async () => {});
  expect(screen.queryByRole("alertdialog")).toBeNull();
  await act(async () => fireEvent.click(screen.getByTestId("redraw-style-save")));
  expect(saves).toEqual(["watercolour"]);
});
