// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ProjectRecord } from "../bridge";
import { projectRecord } from "../bridge/recordFixtures";
import "../locales/i18n";
import { useAttachmentIntake } from "./useAttachmentIntake";

const invoke = vi.hoisted(() => vi.fn());
vi.mock("../bridge", async (original) => ({ ...(await original()), invokeCommand: invoke }));
vi.mock("sonner", () => ({ toast: { error: vi.fn(), success: vi.fn() } }));
vi.mock("../chat/attachments/takeInFile", async (original) => ({
  ...(await original()),
  takeInBrowserFile: async (_target: unknown, file: File) => ({ name: file.name, path: file.name }),
}));

describe("attaching files outside any project", () => {
  it("makes one default project for files that come in together, and says so while it does", async () => {
    let finish: (project: ProjectRecord) => void = () => undefined;
    invoke.mockImplementation((command: string) =>
      command === "project_create" ? new Promise((resolve) => (finish = resolve)) : Promise.resolve(null),
    );
    const onUseProject = vi.fn();
    const { result } = renderHook(() =>
      useAttachmentIntake({
        currentProject: null,
        projects: [],
        conversationId: null,
        composerRef: { current: null },
        onUseProject,
      }),
    );
    let both: Promise<unknown> = Promise.resolve();
    act(() => {
      both = Promise.all([
        result.current.attachBrowserFiles([new File(["a"], "a.png")]),
        result.current.attachBrowserFiles([new File(["b"], "b.png")]),
      ]);
    });
    await waitFor(() => expect(result.current.creatingProject).toBe(true));
    await act(async () => {
      finish(projectRecord({ id: "p", name: "Untitled project", path: "/w/p" }));
      await both;
    });
    expect(invoke.mock.calls.filter(([command]) => command === "project_create")).toHaveLength(1);
    expect(onUseProject).toHaveBeenCalledTimes(1);
    expect(result.current.attachments.map((a) => a.path).sort()).toEqual(["a.png", "b.png"]);
    expect(result.current.creatingProject).toBe(false);
  });
});
