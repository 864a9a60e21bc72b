// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import i18next from "i18next";
import { afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { projectRecord } from "../bridge/recordFixtures";
import "../locales/i18n";
import { DesktopDialogs } from "./DesktopDialogs";
import { toast } from "sonner";
import { DRAMA_FALLBACK_TYPE } from "./projectTypes";
import type { DesktopDialogs as Dialogs } from "./state/useDesktopDialogs";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../bridge", async (original) => ({ ...(await original()), invokeCommand: invoke }));
vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
// Counts the renders of the dialogs' titles: a title renders again whenever its dialog does.
const titleRenders = vi.hoisted(() => ({ count: 0 }));
vi.mock("@radix-ui/react-dialog", async (original) => {
  const dialog = await original<typeof import("@radix-ui/react-dialog")>();
  const { createElement, forwardRef } = await import("react");
  const Title = forwardRef<HTMLHeadingElement, import("@radix-ui/react-dialog").DialogTitleProps>((props, ref) => {
    titleRenders.count += 1;
    return createElement(dialog.Title, { ...props, ref });
  });
  return { ...dialog, Title };
});

beforeAll(() => i18next.changeLanguage("en"));
afterEach(cleanup);
beforeEach(() => {
  invoke.mockReset();
  invoke.mockImplementation(async (command: string, args: { name: string; path?: string }) => {
    if (command === "pick_native_project_directory") return "/home/mira/Films/rain/";
    return projectRecord({ id: "p", name: args.name, path: args.path ?? `/w/${args.name}` });
  });
});

function renderDialog(waitingSend: Dialogs["waitingSend"], projectBusy = false) {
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
      projectBusy={projectBusy}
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

  const tooLong = "雨".repeat(61);
  it.each([
    ["en", "A project name can be at most 60 characters long, as it also names the project's folder."],
    ["zh", "项目名称最多 60 个字符，因为它也是项目文件夹的名称。"],
  ])("tells in %s that a name is too long for a folder, and creates nothing", async (language, text) => {
    await i18next.changeLanguage(language);
    try {
      renderDialog(null);
      const input = screen.getByRole("textbox");
      fireEvent.change(input, { target: { value: "雨".repeat(60) } });
      expect(screen.queryByRole("alert")).toBeNull();
      fireEvent.change(input, { target: { value: tooLong } });
      expect(screen.getByRole("alert").textContent).toBe(text);
      expect(input.getAttribute("aria-invalid")).toBe("true");
      const confirm = screen.getByTestId("create-project-confirm") as HTMLButtonElement;
      expect(confirm.disabled).toBe(true);
      fireEvent.submit(confirm.closest("form")!);
      expect(invoke).not.toHaveBeenCalled();
    } finally {
      await i18next.changeLanguage("en");
    }
  });

  it("takes a long name for a linked folder, which keeps the folder's own name", async () => {
    const onProjectCreated = renderDialog(null);
    fireEvent.click(screen.getByTestId("create-project-folder-row"));
    fireEvent.click(screen.getByRole("button", { name: "Select folder" }));
    await screen.findByRole("button", { name: "Change folder" });
    fireEvent.change(screen.getByRole("textbox"), { target: { value: tooLong } });
    expect(screen.queryByRole("alert")).toBeNull();
    fireEvent.click(screen.getByTestId("create-project-confirm"));
    await waitFor(() => expect(onProjectCreated).toHaveBeenCalled());
  });

  it("tells a name the file system refuses in the interface language, not in the system's", async () => {
    invoke.mockRejectedValue("IO 错误: /w/长名: File name too long (os error 36)");
    renderDialog(null);
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "Night market" } });
    fireEvent.click(screen.getByTestId("create-project-confirm"));
    await waitFor(() =>
      expect(toast.error).toHaveBeenCalledWith(
        "Failed to create project: A project name can be at most 60 characters long, as it also names the project's folder.",
      ),
    );
  });

  it("re-renders the name field alone on a key, and the dialog when the name turns blank or too long", () => {
    renderDialog(null);
    const input = screen.getByRole("textbox") as HTMLInputElement;
    const confirm = screen.getByTestId("create-project-confirm") as HTMLButtonElement;
    fireEvent.change(input, { target: { value: "N" } });
    expect(confirm.disabled).toBe(false);
    const before = titleRenders.count;
    for (const value of ["Ni", "Nig", "Nigh", "Night"]) fireEvent.change(input, { target: { value } });
    expect(input.value).toBe("Night");
    expect(titleRenders.count).toBe(before);
    fireEvent.change(input, { target: { value: " " } });
    expect(confirm.disabled).toBe(true);
    fireEvent.change(input, { target: { value: tooLong } });
    expect(screen.getByRole("alert")).toBeTruthy();
  });

  it("waits while the default project of attachments is being made", () => {
    renderDialog(null, true);
    fireEvent.change(screen.getByRole("textbox"), { target: { value: "Night market" } });
    const confirm = screen.getByTestId("create-project-confirm") as HTMLButtonElement;
    expect(confirm.disabled).toBe(true);
    expect(confirm.textContent).toBe("Creating...");
  });
});
