// @vitest-environment jsdom
import { act, cleanup, renderHook, waitFor } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { installBridgeTransport } from "../../bridge";
import { createMockTransport } from "../../bridge/mockTransport";
import { workspaceFile } from "../../bridge/recordFixtures";
import { i18next } from "../../locales/i18n";
import { CHANGED, EXISTS } from "../../shared/lib/projectDiskFixture";
import { useWorkspacePanel } from "../useWorkspacePanel";
import { confirmLeaving, hasUnsavedEdits, leaveQuestion } from "../../shared/lib/unsavedEdits";
import { useWorkspaceFile } from "./useWorkspaceFile";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn(), warning: vi.fn() } }));
const { toast } = await import("sonner");

// Each test's editors go with it, and with them their unsaved edits.
afterEach(cleanup);

const PLAN = "视频片段/分组方案/EP01 视频分组方案.json";
const file = workspaceFile;

/** The desktop's open file: kept by a workspace panel. */
function useOpenFile(project: { id: string; path: string }) {
  return useWorkspaceFile(project, useWorkspacePanel());
}

function open(host: ReturnType<typeof createMockTransport>, path: string) {
  installBridgeTransport(host);
  const hook = renderHook(() => useOpenFile({ id: "p1", path: "/home/u/Film" }));
  act(() => hook.result.current.openFile(path));
  return hook;
}

describe("saving an open file", () => {
  it("asks before a grouping save invalidates videos, then saves with the confirmation", async () => {
    const calls: Record<string, unknown>[] = [];
    const host = createMockTransport({
      project_read_workspace_file: ({ path }) => file(String(path), "{}"),
      project_save_workspace_artifact: (args) => {
        calls.push(args);
        const moved = ["a.mp4", "b.mp4", "c.mp4"];
        return args.confirmVideoImpact
          ? { status: "saved", existingVideoPaths: moved, file: file(PLAN, String(args.content)) }
          : { status: "requires_confirmation", episode: "EP01", existingVideoPaths: moved };
      },
    });
    const { result } = open(host, PLAN);
    await waitFor(() => expect(result.current.preview?.path).toBe(PLAN));
    act(() => result.current.setPreviewContent('{"g":1}'));
    act(() => result.current.save());
    await waitFor(() => expect(result.current.impact).toEqual({ episode: "EP01", count: 3 }));
    act(() => result.current.confirmImpact());
    await waitFor(() => expect(result.current.impact).toBeNull());
    expect(calls.map((c) => [c.content, c.baseContent, c.confirmVideoImpact])).toEqual([
      ['{"g":1}', "{}", false],
      ['{"g":1}', "{}", true],
    ]);
    expect(host.requests.some((r) => r.cmd === "project_write_workspace_file")).toBe(false);
    expect(toast.success).toHaveBeenCalledWith("分组已保存，3 个旧视频已移入历史记录");
  });

  it.each([
    ["unchanged since it was opened", null, ["typed"]],
    ["rewritten by the agent meanwhile", "agent's", []],
  ])("saves a file %s only over what was opened, and keeps the typed text", async (_case, agentText, writes) => {
    let onDisk = file("notes.txt", "old");
    const written: string[] = [];
    const host = createMockTransport({
      project_read_workspace_file: () => onDisk,
      project_write_workspace_file: ({ content, expectedVersion }) => {
        if (expectedVersion !== onDisk.version) throw new Error(CHANGED);
        written.push(String(content));
        return (onDisk = { ...file("notes.txt", String(content)), modifiedAt: `w${written.length}` });
      },
      project_get_workspace_git_status: () => ({ isRepo: true, clean: false, branch: "main", entries: [] }),
    });
    const { result } = open(host, "notes.txt");
    await waitFor(() => expect(result.current.preview?.content).toBe("old"));
    if (agentText) onDisk = { ...file("notes.txt", agentText), modifiedAt: "later" };
    act(() => result.current.setPreviewContent("typed"));
    act(() => result.current.save());
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(written).toEqual(writes);
    expect(result.current.previewContent).toBe("typed");
    const cmds = host.requests.map((r) => r.cmd);
    if (!agentText) {
      // A save reloads the git summary.
      expect(cmds.lastIndexOf("project_get_workspace_git_status")).toBeGreaterThan(
        cmds.indexOf("project_write_workspace_file"),
      );
      return;
    }
    expect(result.current.conflict?.content).toBe(agentText);
    // Overwriting knowingly writes the kept edit over the version shown.
    act(() => result.current.overwriteConflict());
    await waitFor(() => expect(written).toEqual(["typed"]));
    await waitFor(() => expect(result.current.conflict).toBeNull());
    expect([result.current.preview?.content, result.current.previewContent]).toEqual(["typed", "typed"]);
  });

  it("takes the file from disk when the user drops the edit after a conflict", async () => {
    let onDisk = file("notes.txt", "old");
    const host = createMockTransport({
      project_read_workspace_file: () => onDisk,
      project_write_workspace_file: () => {
        throw new Error(CHANGED);
      },
    });
    const { result } = open(host, "notes.txt");
    await waitFor(() => expect(result.current.preview?.content).toBe("old"));
    onDisk = { ...file("notes.txt", "agent's"), modifiedAt: "later" };
    act(() => result.current.setPreviewContent("typed"));
    act(() => result.current.save());
    await waitFor(() => expect(result.current.conflict).not.toBeNull());
    act(() => result.current.takeConflict());
    expect([result.current.previewContent, result.current.conflict]).toEqual(["agent's", null]);
  });

  it("keeps the edited text when a save fails, and the open file when a read fails", async () => {
    const host = createMockTransport({
      project_read_workspace_file: ({ path }) => {
        if (path === "missing.txt") throw new Error("文件不存在");
        return file(String(path), "old");
      },
      project_write_workspace_file: () => {
        throw new Error("disk full");
      },
    });
    const { result } = open(host, "notes.txt");
    await waitFor(() => expect(result.current.preview?.content).toBe("old"));
    act(() => result.current.setPreviewContent("new text"));
    act(() => result.current.save());
    await waitFor(() => expect(toast.error).toHaveBeenCalled());
    expect(result.current.previewContent).toBe("new text");
    // A failed read keeps the file shown and says why (the unsaved edit dropped knowingly first).
    act(() => result.current.openFile("missing.txt"));
    await waitFor(() => expect(leaveQuestion.current()?.reason).toBe("open"));
    act(() => leaveQuestion.current()?.answer("discard"));
    await waitFor(() => expect(result.current.error).toBe("文件不存在"));
    expect(result.current.preview?.path).toBe("notes.txt");
    expect(toast.error).toHaveBeenCalledWith("预览文件失败：文件不存在");
  });

  it.each([
    ["keeps editing", "stay", [], "typed", "notes.txt"],
    ["discards the edit", "discard", [], "other", "other.txt"],
    ["saves the edit first", "save", ["typed"], "other", "other.txt"],
  ] as const)(
    "asks before opening another file over an unsaved edit; the user %s",
    async (_case, answer, writes, shownText, shownPath) => {
      const disk: Record<string, string> = { "notes.txt": "old", "other.txt": "other" };
      const written: string[] = [];
      const host = createMockTransport({
        project_read_workspace_file: ({ path }) => file(String(path), disk[String(path)]),
        project_write_workspace_file: ({ path, content }) => {
          written.push(String(content));
          return file(String(path), (disk[String(path)] = String(content)));
        },
        project_get_workspace_git_status: () => ({ isRepo: true, clean: false, branch: "main", entries: [] }),
      });
      const { result } = open(host, "notes.txt");
      await waitFor(() => expect(result.current.preview?.content).toBe("old"));
      act(() => result.current.setPreviewContent("typed"));
      act(() => result.current.openFile("other.txt"));
      await waitFor(() => expect(leaveQuestion.current()?.reason).toBe("open"));
      expect(leaveQuestion.current()?.edit.label(i18next.t)).toBe("notes.txt");
      expect(host.requests.filter((r) => r.cmd === "project_read_workspace_file")).toHaveLength(1);
      act(() => leaveQuestion.current()?.answer(answer));
      await waitFor(() => expect(result.current.preview?.path).toBe(shownPath));
      await waitFor(() => expect(result.current.previewContent).toBe(shownText));
      expect(leaveQuestion.current()).toBeNull();
      expect(written).toEqual(writes);
    },
  );

  // Closing the file, another project and the window closing all ask the same
  // question; the page's register of unsaved edits reaches the editor.
  it.each([
    ["closing the file", "close", "stay", false, [], "typed"],
    ["closing the file", "close", "discard", true, [], "old"],
    ["the window closing", "window", "stay", false, [], "typed"],
    ["the window closing", "window", "save", true, ["typed"], "typed"],
    ["another project", "project", "discard", true, [], "old"],
  ] as const)("asks before %s drops an unsaved edit: %s", async (_case, reason, answer, ahead, writes, text) => {
    const written: string[] = [];
    const host = createMockTransport({
      project_read_workspace_file: ({ path }) => file(String(path), "old"),
      project_write_workspace_file: ({ path, content }) => {
        written.push(String(content));
        return file(String(path), String(content));
      },
      project_get_workspace_git_status: () => ({ isRepo: true, clean: false, branch: "main", entries: [] }),
    });
    const { result } = open(host, "notes.txt");
    await waitFor(() => expect(result.current.preview?.content).toBe("old"));
    expect(hasUnsavedEdits()).toBe(false);
    act(() => result.current.setPreviewContent("typed"));
    expect(hasUnsavedEdits()).toBe(true);
    let answered: Promise<boolean> = Promise.resolve(true);
    if (reason === "close") act(() => result.current.close());
    else act(() => void (answered = confirmLeaving(reason)));
    await waitFor(() => expect(leaveQuestion.current()?.reason).toBe(reason));
    act(() => leaveQuestion.current()?.answer(answer));
    if (reason !== "close") expect(await answered).toBe(ahead);
    await waitFor(() => expect(leaveQuestion.current()).toBeNull());
    // A file closed knowingly is gone; anything else stays open.
    await waitFor(() =>
      expect(result.current.preview?.path ?? null).toBe(reason === "close" && ahead ? null : "notes.txt"),
    );
    if (result.current.preview) expect(result.current.previewContent).toBe(text);
    expect(written).toEqual(writes);
    expect(hasUnsavedEdits()).toBe(!ahead);
  });

  it.each([
    ["nothing has its name again", null, "typed\r\n"],
    ["another file took its name meanwhile", "someone's", null],
  ])("a file deleted on disk is saved as the file again when %s", async (_case, appeared, created) => {
    let onDisk: string | null = "old\r\n";
    const made: Record<string, unknown>[] = [];
    const host = createMockTransport({
      project_read_workspace_file: ({ path }) => {
        if (onDisk === null) throw new Error("IO 错误: /p/notes.txt: No such file or directory (os error 2)");
        return file(String(path), onDisk);
      },
      project_write_workspace_file: () => {
        throw new Error(CHANGED);
      },
      project_create_workspace_file: (args) => {
        if (onDisk !== null) throw new Error(EXISTS);
        made.push(args);
        onDisk = atob(String(args.contentBase64));
        return { name: "notes.txt", path: "notes.txt", isDir: false, size: 1, modifiedAt: "t" };
      },
      project_get_workspace_git_status: () => ({ isRepo: true, clean: false, branch: "main", entries: [] }),
    });
    const { result } = open(host, "notes.txt");
    await waitFor(() => expect(result.current.preview?.content).toBe("old\r\n"));
    onDisk = null;
    act(() => result.current.setPreviewContent("typed\n"));
    act(() => result.current.save());
    await waitFor(() => expect(result.current.deleted).toBe(true));
    expect(toast.error).not.toHaveBeenCalled();
    expect(result.current.previewContent).toBe("typed\n");
    onDisk = appeared;
    act(() => result.current.recreateDeleted());
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    expect(result.current.deleted).toBe(false);
    expect(result.current.previewContent).toBe("typed\n");
    if (created) {
      expect(made).toMatchObject([{ fileName: "notes.txt", ifAbsent: true }]);
      expect(onDisk).toBe(created);
      expect(result.current.preview?.content).toBe(created);
    } else {
      expect(made).toEqual([]);
      expect(result.current.conflict?.content).toBe(appeared);
    }
  });

  it("opens another file at once when nothing is unsaved, and keeps a CRLF file's line ends", async () => {
    const written: string[] = [];
    const host = createMockTransport({
      project_read_workspace_file: ({ path }) => file(String(path), "\uFEFFa\r\nb\r\n"),
      project_write_workspace_file: ({ path, content }) => {
        written.push(String(content));
        return file(String(path), String(content));
      },
      project_get_workspace_git_status: () => ({ isRepo: true, clean: false, branch: "main", entries: [] }),
    });
    const { result } = open(host, "crlf.txt");
    await waitFor(() => expect(result.current.previewContent).toBe("a\nb\n"));
    act(() => result.current.openFile("other.txt"));
    expect(leaveQuestion.current()).toBeNull();
    await waitFor(() => expect(result.current.preview?.path).toBe("other.txt"));
    act(() => result.current.setPreviewContent("a\nb\nc\n"));
    act(() => result.current.save());
    await waitFor(() => expect(written).toEqual(["\uFEFFa\r\nb\r\nc\r\n"]));
  });

  it("closes with its project; an unsaved edit outlives a project that went without a question, until discarded", async () => {
    installBridgeTransport(createMockTransport({ project_read_workspace_file: ({ path }) => file(String(path), "a") }));
    const [p1, p2] = [
      { id: "p1", path: "/p1" },
      { id: "p2", path: "/p2" },
    ];
    const { result, rerender } = renderHook(({ project }) => useWorkspaceFile(project, useWorkspacePanel()), {
      initialProps: { project: p1 as typeof p1 | null },
    });
    const opened = async () => {
      act(() => result.current.openFile("a.txt"));
      await waitFor(() => expect(result.current.previewContent).toBe("a"));
    };
    await opened();
    rerender({ project: p2 });
    expect(result.current.preview).toBeNull();
    await opened();
    rerender({ project: null });
    expect(result.current.preview).toBeNull();

    rerender({ project: p2 });
    await opened();
    act(() => result.current.setPreviewContent("typed"));
    rerender({ project: null });
    expect(result.current.previewContent).toBe("typed");
    expect(hasUnsavedEdits("p2")).toBe(true);
    vi.mocked(toast.error).mockClear();
    act(() => result.current.save());
    act(() => result.current.openFolder());
    expect(vi.mocked(toast.error).mock.calls).toEqual([
      ["“p2”已不在你的项目中，修改无法保存到那里。可以放弃修改，或继续编辑以复制需要的内容。"],
      ["“p2”已不在你的项目中，修改无法保存到那里。可以放弃修改，或继续编辑以复制需要的内容。"],
    ]);
    expect(result.current.previewContent).toBe("typed");
    const asked = confirmLeaving("project");
    await waitFor(() => expect(leaveQuestion.current()?.edit.projectId).toBe("p2"));
    act(() => leaveQuestion.current()!.answer("discard"));
    expect(await asked).toBe(true);
    expect(result.current.preview).toBeNull();
  });

  it("drops the answer of a file read that an later open overtook", async () => {
    const host = createMockTransport();
    installBridgeTransport(host);
    const { result } = renderHook(() => useOpenFile({ id: "p1", path: "/p" }));
    act(() => result.current.openFile("first.txt"));
    act(() => result.current.openFile("second.txt"));
    const [first, second] = host.openRequests("project_read_workspace_file");
    act(() => host.answer(second.id, file("second.txt", "2")));
    act(() => host.answer(first.id, file("first.txt", "1")));
    await waitFor(() => expect(result.current.preview?.path).toBe("second.txt"));
    await new Promise((r) => setTimeout(r, 10));
    expect(result.current.preview?.path).toBe("second.txt");
  });
});
