// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import i18next from "i18next";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { projectRecord } from "../bridge/recordFixtures";
import "../locales/i18n";
import { DesktopDialogs } from "./DesktopDialogs";
import { DRAMA_FALLBACK_TYPE } from "./projectTypes";
import type { DesktopDialogs as Dialogs } from "./state/useDesktopDialogs";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../bridge", async (original) => ({ ...(await original()), invokeCommand: invoke }));
vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));

beforeAll(() => i18next.changeLanguage("en"));
afterEach(cleanup);
beforeEach(() => {
  invoke.mockReset();
  invoke.mockImplementation(async (command: string, args: { name: string; path?: string }) => {
    if (command === "pick_native_project_directory") return "/home/mira/Films/rain/";
    return projectRecord({ id: "p", name: args.name, path: args.path ?? `/w/${args.name}` });
  });
});

function renderDialog(waitingSend: Dialogs["waitingSend"]) {
  const dialogs = {
    creatingProject: true,
    waitingSend,
    setCreatingProject: vi.fn(),
    closeCreated: vi.fn(),
    confirm: null,
    setConfirm: vi.fn(),
    modelRequired: false,
    setModelRequired: vi.fn(),
  } as unknown as Dialogs;
  const onProjectCreated = vi.fn();
  render(
    <DesktopDialogs
      dialogs={dialogs}
      onProjectCreated={onProjectCreated}
      confirmBusy={false}
      onConfirm={() => undefined}
      onReloadModels={() => undefined}
    />,
  );
  return onProjectCreated;
}

const created = (command: string) => invoke.mock.calls.find(([c]) => c === command)?.[1];

describe("the create-project dialog", () => {
  it("links a folder without a type when opened from the sidebar, after the folder section is used", async () => {
    const onProjectCreated = renderDialog(null);
    const row = screen.getByTestId("create-project-folder-row");
    expect(row.textContent).toContain("Link local folder");
    fireEvent.click(row);
    fireEvent.click(screen.getByRole("button", { name: "Select folder" }));
    const section = await screen.findByTestId("create-project-folder-section");
    await waitFor(() => expect(section.textContent).toContain("/home/mira/Films/rain/"));
    expect(row.textContent).toContain("Linked local folder");
    expect((screen.getByRole("textbox") as HTMLInputElement).value).toBe("rain");
    expect(screen.getByRole("button", { name: "Change folder" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "Confirm" }));
    expect(screen.queryByTestId("create-project-folder-section")).toBeNull();

    fireEvent.click(screen.getByTestId("create-project-confirm"));
    await waitFor(() => expect(onProjectCreated).toHaveBeenCalled());
    expect(created("project_add")).toEqual({ name: "rain", path: "/home/mira/Films/rain/" });
  });

  it("creates the project of a send without one with the type chosen for it", async () => {
    const onProjectCreated = renderDialog({ skills: [], type: DRAMA_FALLBACK_TYPE });
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "Night market" } });
    fireEvent.click(screen.getByTestId("create-project-confirm"));
    await waitFor(() => expect(onProjectCreated).toHaveBeenCalledWith(expect.anything(), { keepComposer: true }));
    expect(created("project_create")).toEqual({
      name: "Night market",
      projectType: "drama-gen",
      workflowSkillPath: "drama-gen/SKILL.md",
      workflowSkillPaths: ["drama-gen/SKILL.md"],
    });
  });
});
