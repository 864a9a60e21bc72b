// @vitest-environment jsdom
import { act, renderHook, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { installBridgeTransport, type GatewayModel } from "../bridge";
import { createMockTransport, type MockTransport } from "../bridge/mockTransport";
import "../locales/i18n";
import { modelConfigOf } from "./turnInput";
import { TurnEventClient } from "./turn/turnEventClient";
import { codexApi } from "./turn/codexApi";
import { TurnEventProvider } from "./turn/TurnEventProvider";
import { useChatSession } from "./useChatSession";
import { useConversationPersistence } from "./useConversationPersistence";
import { useFinishedTurnRefresh } from "./useFinishedTurnRefresh";
import { useTaskStream } from "./useTaskStream";

// The language hand-over of the page's start-up has no host here; the gated commands go straight out.
vi.mock("../bridge", async (importOriginal) => {
  const bridge = await importOriginal<typeof import("../bridge")>();
  return { ...bridge, invokeAfterLanguageSync: bridge.invokeCommand };
});

let host: MockTransport;
beforeEach(() => {
  host = createMockTransport({ conversation_list_user_prompt_history: () => [] });
  installBridgeTransport(host);
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

type Persistence = ReturnType<typeof useConversationPersistence>;

/** The chat of conversation `conversationId` in project p1, with no model chosen. */
const useChatOf = (conversationId: string | null, persistence: Persistence, threadId: string | null = null) =>
  useChatSession({
    conversationId,
    project: { id: "p1", path: "/work/p1" } as never,
    persistence,
    model: undefined,
    workflowSkillPath: null,
    threadId,
    onThreadRecovered: () => {},
  });

describe("opening a conversation", () => {
  it("recovers the agent's thread even when the stored messages cannot be read", async () => {
    host.handle("conversation_list_message_page", () => {
      throw new Error("store unavailable");
    });
    host.handle("codex_conversation_recover", () => ({}));
    const { result } = renderHook(() => useChatOf("c1", useConversationPersistence(), "thread-1"));
    await waitFor(() => expect(result.current.recovery.status).toBe("failed"));
    await waitFor(() =>
      expect(host.requests.find((r) => r.cmd === "codex_conversation_recover")?.args).toEqual({
        conversationId: "c1",
        cwd: "/work/p1",
      }),
    );
  });
});

describe("leaving a conversation while it opens", () => {
  it("lets a new chat send", async () => {
    // The stored messages of c1 never come: its opening is left unfinished.
    host.handle("conversation_list_message_page", () => new Promise(() => {}));
    const { result, rerender } = renderHook(
      ({ conversationId }: { conversationId: string | null }) =>
        useChatOf(conversationId, useConversationPersistence()),
      { initialProps: { conversationId: "c1" as string | null } },
    );
    expect(result.current.opening).toBe(true);
    rerender({ conversationId: null });
    expect(result.current.opening).toBe(false);
  });
});

describe("a turn that ended before the page attached to it", () => {
  // A quick turn on a busy machine: its events never reached the page, and an
  // attach finds no task any more. Only the stored messages say how it ended.
  // `endsAt` is when the turn ends: as it is submitted, or right after the
  // opening of its new conversation has read the store (the page sends a
  // first message before it opens the conversation made for it).
  function endedTurn(endsAt: "submit" | "opening read") {
    const stored = (id: string, role: string, content: string) => ({
      id,
      conversationId: "c1",
      role,
      content,
      metadataJson: "{}",
      createdAt: id,
    });
    const user = stored("m1", "user", "Plan a short film");
    const reply = stored("m2", "assistant", "Codex is not installed");
    let submitted = false;
    let finished = false;
    host.handle("conversation_list_message_page", () => {
      const messages = finished ? [user, reply] : submitted ? [user] : [];
      if (submitted && endsAt === "opening read") finished = true;
      return { messages, beforeCursor: null, hasMore: false, totalCount: messages.length };
    });
    host.handle("codex_turn_submit", () => {
      submitted = true;
      finished = endsAt === "submit";
      return { taskId: "t1", userMessage: user };
    });
    const snapshot = () => ({
      task: finished ? null : { taskId: "t1", status: "running" },
      projection: null,
      snapshotSeq: 0,
      eventTail: [],
      pendingMessages: [],
      headEventSeq: 0,
      queuePaused: false,
    });
    host.handle("codex_turn_attach", snapshot);
    host.handle("codex_turn_snapshot", snapshot);
    const client = new TurnEventClient({
      attachTurn: codexApi.attachTurn,
      snapshotTurn: codexApi.snapshotTurn,
      onTurnEvent: async () => {},
    });
    const view = renderHook(
      ({ conversationId }: { conversationId: string | null }) => {
        const persistence = useConversationPersistence();
        return { chat: useChatOf(conversationId, persistence), persistence };
      },
      {
        initialProps: { conversationId: endsAt === "submit" ? "c1" : null },
        wrapper: ({ children }) => <TurnEventProvider client={client}>{children}</TurnEventProvider>,
      },
    );
    const shown = () => view.result.current.persistence.messageStore.get().c1?.map((m) => m.content);
    const send = () =>
      act(() => view.result.current.chat.send("c1", "Plan a short film", [], "/work/p1").then(() => undefined));
    return { view, shown, send };
  }
  const howItEnded = ["Plan a short film", "Codex is not installed"];

  it("shows the stored messages that say how it ended", async () => {
    const { view, shown, send } = endedTurn("submit");
    await waitFor(() => expect(view.result.current.chat.opening).toBe(false));
    await send();
    await waitFor(() => expect(shown()).toEqual(howItEnded));
  });

  it("shows them when the opening of its new conversation finds it gone", async () => {
    const { view, shown, send } = endedTurn("opening read");
    await send();
    expect(view.result.current.chat.session).toBeUndefined();
    view.rerender({ conversationId: "c1" });
    await waitFor(() => expect(shown()).toEqual(howItEnded));
  });
});

describe("refreshing a finished turn", () => {
  it("keeps trying when its callbacks change, and stops only for another conversation", async () => {
    vi.useFakeTimers();
    const tries: string[] = [];
    const { rerender } = renderHook(
      ({ id, label }) =>
        useFinishedTurnRefresh(
          id,
          "task-1",
          "succeeded",
          async (conversationId) => {
            tries.push(`${conversationId} ${label}`);
            throw new Error("not stored yet");
          },
          () => {},
        ),
      { initialProps: { id: "c1", label: "first" } },
    );
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(tries).toEqual(["c1 first"]);
    // A language switch gives new callbacks; the tries go on with them.
    rerender({ id: "c1", label: "second" });
    await act(() => vi.advanceTimersByTimeAsync(500));
    expect(tries).toEqual(["c1 first", "c1 second"]);
    rerender({ id: "c2", label: "other" });
    await act(() => vi.advanceTimersByTimeAsync(5_000));
    expect(tries.filter((t) => t.startsWith("c1"))).toEqual(["c1 first", "c1 second"]);
  });
});

describe("an older task's stream", () => {
  it("hands the items that made a file to the artifact callback", async () => {
    const items = [
      {
        seq: 1,
        type: "item.tool.completed",
        payload: { summary: "saved", artifacts: [{ meta: { savedPath: "a.png" } }] },
      },
      { seq: 2, type: "item.tool.completed", payload: { summary: "looked" } },
      { seq: 3, type: "turn.completed", payload: { result: "done" } },
    ];
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response(items.map((item) => `data: ${JSON.stringify(item)}\n\n`).join(""))),
    );
    host.handle("conversation_get_latest_task_state", () => ({ taskId: "t1", status: "running", lastEventSeq: 0 }));
    host.handle("conversation_append_message", (args) => ({ id: `m${host.requests.length}`, ...args }));
    host.handle("conversation_upsert_task_state", () => ({}));
    const onArtifact = vi.fn();
    const onSettled = vi.fn();
    const { result } = renderHook(() =>
      useTaskStream({
        orchestratorUrl: "http://127.0.0.1:1",
        onMessage: () => {},
        onReloadConversations: () => {},
        onSettled,
        onArtifact,
      }),
    );
    await act(() => result.current.resumeLatestTask("c1"));
    await waitFor(() => expect(onSettled).toHaveBeenCalled());
    expect(onArtifact.mock.calls.map(([conversation, item]) => [conversation, item.seq])).toEqual([["c1", 1]]);
  });
});

describe("the model configuration of a turn", () => {
  const model = (extra: Partial<GatewayModel>) =>
    ({
      id: "m",
      provider: " mirevak-gateway ",
      modelName: " dev-model ",
      baseUrl: " http://g/v1// ",
      ...extra,
    }) as GatewayModel;
  it.each([
    [
      model({ displayName: " Dev " }),
      { provider: "mirevak-gateway", displayName: "Dev", modelName: "dev-model", baseUrl: "http://g/v1", apiKey: "" },
    ],
    [
      model({ displayName: "  " }),
      { provider: "mirevak-gateway", modelName: "dev-model", baseUrl: "http://g/v1", apiKey: "" },
    ],
    [model({ modelName: "   " }), null],
    [undefined, null],
  ])("of %j", (input, config) => {
    expect(modelConfigOf(input)).toEqual(config);
  });
});
