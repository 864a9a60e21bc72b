// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { beforeEach, describe, expect, it } from "vitest";
import { installBridgeTransport, type ProjectionMessage } from "../bridge";
import { createMockTransport, type MockTransport } from "../bridge/mockTransport";
import "../locales/i18n";
import { installPageCloseHook } from "../shared/lib/unsavedEdits";
import { useConversationPersistence } from "./useConversationPersistence";

let host: MockTransport;

function message(id: string, role = "user", metadata?: Record<string, unknown>): ProjectionMessage {
  return {
    id,
    conversationId: "c1",
    role,
    content: ` ${id} `,
    metadataJson: metadata ? JSON.stringify(metadata) : "{}",
    createdAt: id,
  };
}

beforeEach(() => {
  host = createMockTransport({ conversation_list_user_prompt_history: () => ["earlier"] });
  installBridgeTransport(host);
});

describe("conversation persistence", () => {
  // The overtaken read answers with the newest read's messages, whichever store answer comes first.
  it.each([["the newer answer first"], ["the older answer first"]])(
    "applies and answers only the newest of two overlapping loads (%s)",
    async (order) => {
      const { result } = renderHook(() => useConversationPersistence());
      let first!: Promise<ProjectionMessage[] | undefined>;
      let second!: Promise<ProjectionMessage[] | undefined>;
      act(() => {
        first = result.current.loadConversationMessagesForRecovery("c1");
        second = result.current.loadConversationMessagesForRecovery("c1");
      });
      await waitFor(() => expect(host.openRequests("conversation_list_message_page")).toHaveLength(2));
      const [older, newer] = host.openRequests("conversation_list_message_page");
      const answers = [
        () => host.answer(newer.id, { messages: [message("new")], beforeCursor: null, hasMore: false, totalCount: 1 }),
        () =>
          host.answer(older.id, { messages: [message("stale")], beforeCursor: null, hasMore: false, totalCount: 1 }),
      ];
      if (order === "the older answer first") answers.reverse();
      const answered = await act(async () => {
        for (const answer of answers) answer();
        return Promise.all([first, second]);
      });
      expect(answered.map((messages) => messages?.map((m) => m.id))).toEqual([["new"], ["new"]]);
      expect(result.current.messageStore.get().c1.map((m) => m.id)).toEqual(["new"]);
      expect(result.current.conversationPromptHistory.c1).toEqual(["earlier"]);
    },
  );

  it("puts an older page in front, once, and remembers the cursor", async () => {
    host.handle("conversation_list_message_page", (args) =>
      args.beforeCursor
        ? { messages: [message("a"), message("b")], beforeCursor: null, hasMore: false, totalCount: 4 }
        : {
            messages: [message("b"), message("c")],
            beforeCursor: { createdAt: "b", id: "b" },
            hasMore: true,
            totalCount: 4,
          },
    );
    const { result } = renderHook(() => useConversationPersistence());
    await act(() => result.current.loadConversationMessagesForRecovery("c1"));
    await act(() => result.current.loadOlderConversationMessages("c1"));
    expect(result.current.messageStore.get().c1.map((m) => m.id)).toEqual(["a", "b", "c"]);
    expect(result.current.pagingStore.get().c1).toMatchObject({ hasMore: false, totalCount: 4 });
    expect(await act(() => result.current.loadOlderConversationMessages("c1"))).toBe(false);
  });

  it("adds a user's prompt to the history, but not an approval answer", () => {
    const { result } = renderHook(() => useConversationPersistence());
    act(() => {
      result.current.appendConversationMessage(message("hello"));
      result.current.appendConversationMessage(message("approved", "user", { approvalId: "a1" }));
      result.current.appendConversationMessage(message("reply", "assistant"));
    });
    expect(result.current.conversationPromptHistory.c1).toEqual(["hello"]);
    expect(result.current.messageStore.get().c1).toHaveLength(3);
  });

  // A draft typed less than its delay before the page goes is stored first, every open scope's at once.
  it.each([["a reload (pagehide)"], ["a reload (beforeunload)"], ["the window closing"]])(
    "stores drafts still waiting out their delay on %s",
    async (way) => {
      installPageCloseHook();
      const closing = window.__MIREVAK_PAGE_CLOSE__!;
      const { result, unmount } = renderHook(() => useConversationPersistence());
      act(() => {
        result.current.draftWriter.schedule({ projectId: "p1", conversationId: "c1" }, "Half a thought");
        result.current.draftWriter.schedule({ projectId: "p1", conversationId: null }, "Another");
      });
      expect(closing.hasUnsavedWork()).toBe(true);
      let closed: Promise<boolean> | undefined;
      if (way === "the window closing") closed = closing.confirmClose();
      else window.dispatchEvent(new Event(way.includes("pagehide") ? "pagehide" : "beforeunload"));
      const saves = host.openRequests("conversation_save_draft");
      expect(saves.map((r) => r.args.content)).toEqual(["Half a thought", "Another"]);
      for (const save of saves) host.answer(save.id, null);
      if (closed) expect(await closed).toBe(true);
      await waitFor(() => expect(closing.hasUnsavedWork()).toBe(false));
      unmount();
    },
  );
});
