// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import i18n from "i18next";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import "../../locales/i18n";
import type { QueuedDraft } from "../../chat/queuedDrafts";
import { QueuedMessageStartedError } from "../../chat/turnRules";
import type { ChatSession } from "../../chat/useChatSession";
import type { ConversationPersistence } from "../../chat/useConversationPersistence";
import { useComposerDraft } from "./useComposerDraft";
import type { ConversationSelection } from "./useConversationSelection";
import { useQueuedDraftActions } from "./useQueuedDraftActions";

vi.mock("sonner", () => ({ toast: { error: vi.fn(), info: vi.fn(), success: vi.fn(), dismiss: vi.fn() } }));

const draft: QueuedDraft = {
  id: "pending-1",
  clientRequestId: "req-1",
  content: "Second scene",
  attachments: [],
  createdAt: 1,
  status: "queued",
};
const scope = { projectId: "p1", conversationId: "c1" };
const schedule = vi.fn();

function useQueue(chat: Partial<ChatSession>) {
  const persistence = { draftWriter: { schedule }, loadDraft: vi.fn() } as unknown as ConversationPersistence;
  const composer = useComposerDraft(persistence, { draftScope: scope } as ConversationSelection, {
    attachments: [],
    setAttachments: () => {},
  });
  const actions = useQueuedDraftActions("c1", { queuedDrafts: [draft], ...chat } as ChatSession, composer);
  return { composer, actions };
}

const settle = () => act(() => new Promise((resolve) => setTimeout(resolve, 0)));

beforeEach(() => vi.clearAllMocks());

describe("the composer's queue rows", () => {
  it("edits a queued message in its own conversation and saves it as the draft", () => {
    const { result } = renderHook(() => useQueue({}));
    act(() => result.current.actions.onEditQueuedDraft("req-1"));
    expect(result.current.composer.prompt).toBe("Second scene");
    expect(result.current.composer.editingQueuedIn("c1")).toBe("req-1");
    expect(result.current.composer.editingQueuedIn("c2")).toBeNull();
    expect(schedule).toHaveBeenCalledWith(scope, "Second scene");
  });

  it.each([
    ["removed", () => Promise.resolve(), true, null],
    ["already started", () => Promise.reject(new QueuedMessageStartedError(new Error("only queued"))), true, "started"],
    ["failing otherwise", () => Promise.reject(new Error("store down")), false, "failed"],
  ])("ends the edit of a row %s as it should, and says why", async (_, remove, ends, said) => {
    const removeQueued = vi.fn(remove);
    const { result } = renderHook(() => useQueue({ removeQueued }));
    act(() => result.current.actions.onEditQueuedDraft("req-1"));
    act(() => result.current.actions.onRemoveQueuedDraft("req-1"));
    await settle();
    expect(removeQueued).toHaveBeenCalledWith("c1", "req-1");
    expect(result.current.composer.editingQueuedIn("c1")).toBe(ends ? null : "req-1");
    const expected =
      said === "started"
        ? i18n.t("agent.desktop.queuedDraft.alreadyStarted")
        : said === "failed"
          ? i18n.t("agent.desktop.messageSendFailed", { error: "store down" })
          : undefined;
    expect(vi.mocked(toast.error).mock.calls[0]?.[0]).toBe(expected);
  });

  it("shows a failed resume as a failed send", async () => {
    const { result } = renderHook(() => useQueue({ resumeQueue: vi.fn(() => Promise.reject(new Error("busy"))) }));
    act(() => result.current.actions.onResumeQueuedDraft());
    await settle();
    expect(toast.error).toHaveBeenCalledWith(i18n.t("agent.desktop.messageSendFailed", { error: "busy" }));
  });
});
