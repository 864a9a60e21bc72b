// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import "../../locales/i18n";
import type { DesktopCore } from "./desktopCore";
import { useSendPrompt } from "./useSendPrompt";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), info: vi.fn(), success: vi.fn() } }));

const project = { id: "p1", name: "Harbour", path: "/work/p1" };

/** The page's send over a conversation `c1` that is open, with `prompt` typed. */
function renderSend(prompt: string, { waitingTask = false, opening = false } = {}) {
  const composer = {
    prompt,
    promptRef: { current: prompt },
    sending: false,
    setSending: vi.fn(),
    setSendError: vi.fn(),
    editingQueuedIn: () => null,
    clearWithDraft: vi.fn(),
  };
  const core = {
    persistence: { projectConversations: { p1: [] }, messageStore: { get: () => ({}) } },
    projects: { listedProjects: [project] },
    lists: { reloadProject: vi.fn(async () => undefined), includeArchived: {} },
    selection: { selectedConversationId: "c1" },
    typeChoice: {},
    composer,
    dialogs: { setModelRequired: vi.fn(), waitingSend: null },
  } as unknown as DesktopCore;
  const chat = { send: vi.fn(async () => undefined), updateQueued: vi.fn() };
  const taskStream = {
    runningTasks: waitingTask ? { c1: "older-task" } : {},
    taskStatuses: waitingTask ? { c1: "waiting_user" } : {},
    replyToRunningTask: vi.fn(async () => true),
  };
  const { result } = renderHook(() =>
    useSendPrompt(core, {
      navigation: {} as never,
      choices: { selectedModelId: "m1", models: [], modelOptions: [] } as never,
      chat: chat as never,
      currentProject: project as never,
      attachments: [],
      workflowPath: null,
      taskStream: taskStream as never,
      opening,
      onSent: () => {},
    }),
  );
  return { send: result.current.send, chat, taskStream, composer };
}

beforeEach(() => vi.clearAllMocks());

describe("sending from the composer", () => {
  it("answers an older task that waits for the user before reading a slash command", async () => {
    const { send, taskStream, chat } = renderSend("/help", { waitingTask: true });
    await act(() => send());
    expect(taskStream.replyToRunningTask).toHaveBeenCalledWith("c1", "older-task", "/help", []);
    expect(toast.info).not.toHaveBeenCalled();
    expect(chat.send).not.toHaveBeenCalled();
  });

  it("sends nothing while the open conversation is still being opened", async () => {
    const opening = renderSend("Hello", { opening: true });
    await act(() => opening.send());
    expect(opening.chat.send).not.toHaveBeenCalled();
    const open = renderSend("Hello");
    await act(() => open.send());
    expect(open.chat.send).toHaveBeenCalledWith("c1", "Hello", [], "/work/p1", [], null);
  });
});
