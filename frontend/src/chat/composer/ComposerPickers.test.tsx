// @vitest-environment jsdom
import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, expect, it, vi } from "vitest";
import "../../locales/i18n";
import { ComposerPickers, type ComposerPickersProps } from "./ComposerPickers";

afterEach(cleanup);

const props = (over: Partial<ComposerPickersProps> = {}): ComposerPickersProps => ({
  projectTypeOptions: [{ id: "mirevak_studio", name: "All-purpose" }],
  selectedProjectTypeId: "mirevak_studio",
  projectOptions: [{ id: "p1", name: "Film", description: "/home/u/Film" }],
  selectedProjectId: null,
  defaultProjectLabel: "Untitled project",
  modelOptions: [
    { id: "a", name: "gpt-5", description: "Mirevak Gateway · gpt-5" },
    { id: "b", name: "gpt-5-mini", description: "Mirevak Gateway · gpt-5-mini" },
  ],
  selectedModelId: "a",
  isProjectTypeSelectionLocked: false,
  isProjectSelectionLocked: false,
  onProjectTypeChange: vi.fn(),
  onProjectChange: vi.fn(),
  onCreateProject: vi.fn(),
  onModelChange: vi.fn(),
  ...over,
});

it("shows the choices, offers the models and project creation, and locks the project while a chat is open", async () => {
  const user = userEvent.setup();
  const given = props();
  const view = render(<ComposerPickers {...given} />);
  expect(screen.getByTestId("composer-project-select").textContent).toBe("Untitled project");
  expect(screen.getByTestId("composer-model-select").textContent).toBe("gpt-5");

  screen.getByTestId("composer-model-select").focus();
  await user.keyboard("{Enter}");
  await user.click(await screen.findByText("gpt-5-mini"));
  expect(given.onModelChange).toHaveBeenCalledWith("b");

  screen.getByTestId("composer-project-select").focus();
  await user.keyboard("{Enter}");
  await user.click(await screen.findByRole("menuitem", { name: /Create project|创建项目/ }));
  expect(given.onCreateProject).toHaveBeenCalled();

  view.rerender(
    <ComposerPickers
      {...props({ selectedProjectId: "p1", isProjectSelectionLocked: true, isProjectTypeSelectionLocked: true })}
    />,
  );
  expect(screen.getByTestId("composer-project-select").textContent).toBe("Film");
  expect(screen.getByTestId<HTMLButtonElement>("composer-project-select").disabled).toBe(true);
  expect(screen.getByTestId<HTMLButtonElement>("composer-project-type-select").disabled).toBe(true);
});
