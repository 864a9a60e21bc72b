// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { WorkspaceEntry } from "../bridge";
import { projectClient, type ProjectClient } from "../bridge/projectClient";
import { workspaceFile } from "../bridge/recordFixtures";
import { i18next } from "../locales/i18n";
import { useWorkspacePanel } from "./useWorkspacePanel";

const toastError = vi.hoisted(() => vi.fn());
vi.mock("sonner", () => ({ toast: { error: toastError, success: vi.fn() } }));

const entry = (path: string): WorkspaceEntry => ({ name: path, path, isDir: false, size: 1, modifiedAt: "t" });

/** Listings answered by hand: each call waits until the test settles it. */
function manualClient() {
  const calls: { projectId: string; path?: string; settle(result: WorkspaceEntry[] | Error): void }[] = [];
  const client = {
    ...projectClient,
    listWorkspaceEntries: (projectId: string, path?: string) =>
      new Promise<WorkspaceEntry[]>((resolve, reject) =>
        calls.push({ projectId, path, settle: (r) => (r instanceof Error ? reject(r) : resolve(r)) }),
      ),
  } as ProjectClient;
  return { client, calls };
}

beforeEach(() => toastError.mockClear());

describe("workspace panel state", () => {
  it("keeps its operations through a language switch, so the open file and listing stay", async () => {
    const { result } = renderHook(() => useWorkspacePanel());
    const before = { ...result.current };
    await act(() => i18next.changeLanguage("en"));
    await act(() => i18next.changeLanguage("zh-CN"));
    for (const name of ["loadEntries", "loadWorkspaceIndex", "loadGitStatus", "openFile", "savePreviewFile"] as const)
      expect(result.current[name], name).toBe(before[name]);
  });

  it("ignores a listing of the previous project that answers late", async () => {
    const { client, calls } = manualClient();
    const { result } = renderHook(() => useWorkspacePanel(client));
    act(() => void result.current.loadEntries("A"));
    act(() => result.current.resetNavigation());
    act(() => void result.current.loadEntries("B"));
    await act(async () => calls[1].settle([entry("b.md")]));
    await act(async () => calls[0].settle([entry("a.md")]));
    expect(result.current.entries.map((e) => e.path)).toEqual(["b.md"]);
    expect(result.current.isLoading).toBe(false);
  });

  it.each(["resetNavigation", "reset"] as const)(
    "%s empties the listing and leaves the open file, with its edit, to its owner",
    async (how) => {
      const { client, calls } = manualClient();
      const read = { ...client, readWorkspaceFile: async (_: string, path: string) => workspaceFile(path, "a") };
      const { result } = renderHook(() => useWorkspacePanel(read as ProjectClient));
      act(() => void result.current.loadEntries("A"));
      await act(async () => calls[0].settle([entry("a.md")]));
      await act(() => result.current.openFile("A", "a.md"));
      act(() => result.current.setPreviewContent("typed"));
      act(() => result.current[how]());
      expect(result.current.entries).toEqual([]);
      expect(result.current.preview?.path).toBe("a.md");
      expect(result.current.previewContent).toBe("typed");
    },
  );

  it("keeps the same list object when a reload is unchanged", async () => {
    const { client, calls } = manualClient();
    const { result } = renderHook(() => useWorkspacePanel(client));
    act(() => void result.current.loadEntries("A"));
    await act(async () => calls[0].settle([entry("a.md")]));
    const first = result.current.entries;
    act(() => void result.current.loadEntries("A", undefined, { silent: true }));
    await act(async () => calls[1].settle([entry("a.md")]));
    expect(result.current.entries).toBe(first);
  });

  it.each([
    ["silent: the old entries stay, no toast", true, ["a.md"], "", 0],
    ["shown: the folder empties, the error and a toast", false, [], "denied", 1],
  ])("a failed listing, %s", async (_name, silent, paths, error, toasts) => {
    const { client, calls } = manualClient();
    const { result } = renderHook(() => useWorkspacePanel(client));
    act(() => void result.current.loadEntries("A"));
    await act(async () => calls[0].settle([entry("a.md")]));
    act(() => void result.current.loadEntries("A", "x", { silent }));
    await act(async () => calls[1].settle(new Error("denied")));
    expect(result.current.entries.map((e) => e.path)).toEqual(paths);
    expect(result.current.error).toBe(error);
    expect(toastError).toHaveBeenCalledTimes(toasts);
  });

  it.each([
    ["", []],
    ["a/b", ["a"]],
    ["a", [undefined]],
  ])("going back from %j lists %j", async (from, listed) => {
    const { client, calls } = manualClient();
    const { result } = renderHook(() => useWorkspacePanel(client));
    if (from) {
      act(() => void result.current.loadEntries("A", from));
      await act(async () => calls[0].settle([]));
    }
    const before = calls.length;
    await act(async () => void result.current.goBack("A"));
    expect(calls.slice(before).map((c) => c.path)).toEqual(listed);
  });

  it("drops a file read that ends after the preview was cleared", async () => {
    let settle!: (value: never) => void;
    const client = {
      ...projectClient,
      readWorkspaceFile: () => new Promise((resolve) => (settle = resolve as never)),
    } as ProjectClient;
    const { result } = renderHook(() => useWorkspacePanel(client));
    act(() => void result.current.openFile("A", "a.md"));
    act(() => result.current.clearPreview());
    await act(async () => settle({ path: "a.md", content: "late" } as never));
    expect(result.current.preview).toBeNull();
  });

  it("takes an invalid git answer for no repository", async () => {
    const answers: unknown[] = [{ isRepo: true, clean: true, branch: null, entries: [] }, { isRepo: "yes" }];
    const client = { ...projectClient, getWorkspaceGitStatus: async () => answers.shift() } as ProjectClient;
    const { result } = renderHook(() => useWorkspacePanel(client));
    await act(async () => result.current.loadGitStatus("A"));
    expect(result.current.gitStatus).toMatchObject({ isRepo: true, branch: null });
    await act(async () => result.current.loadGitStatus("A"));
    await waitFor(() => expect(result.current.gitStatus).toBeNull());
  });

  it("keeps the last good index when a silent indexing fails, and caches per project", async () => {
    const answers: (WorkspaceEntry[] | Error)[] = [[entry("a.md")], new Error("gone")];
    const client = {
      ...projectClient,
      collectWorkspaceIndex: async () => {
        const next = answers.shift()!;
        if (next instanceof Error) throw next;
        return next;
      },
      listWorkspaceEntries: async () => {
        throw new Error("gone");
      },
    } as ProjectClient;
    const { result } = renderHook(() => useWorkspacePanel(client));
    await act(async () => result.current.loadWorkspaceIndex("A"));
    await act(async () => result.current.loadWorkspaceIndex("A", { silent: true }));
    expect(result.current.workspaceIndexCache.A).toMatchObject({ loading: false, error: "" });
    expect(result.current.workspaceIndex.map((e) => e.path)).toEqual(["a.md"]);
  });
});
