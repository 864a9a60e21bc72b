// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { projectRecord } from "../../bridge/recordFixtures";
import "../../locales/i18n";
import { useRedrawWorkspace } from "./useRedrawWorkspace";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../../bridge", async (original) => ({ ...(await original()), invokeCommand: invoke }));
vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn(), info: vi.fn() } }));

const project = projectRecord({ id: "p1", name: "Harbour", path: "/work/harbour", projectType: "redraw" });

describe("refreshing the redraw workspace", () => {
  it("reloads the board's listing and asks for the project's index and git status with it", async () => {
    invoke.mockImplementation(async (command: string) => {
      if (command === "project_collect_workspace_index") return [];
      throw new Error("missing");
    });
    const refreshProjectIndex = vi.fn();
    const view = renderHook(() => useRedrawWorkspace(project, "legacy", false, refreshProjectIndex));
    await waitFor(() => expect(view.result.current?.isLoading).toBe(false));
    const listings = () => invoke.mock.calls.filter(([command]) => command === "project_collect_workspace_index");
    const before = listings().length;
    refreshProjectIndex.mockClear();
    await act(() => view.result.current!.refresh(false));
    expect(listings().length).toBe(before + 1);
    expect(refreshProjectIndex).toHaveBeenCalledWith("p1");
  });
});
