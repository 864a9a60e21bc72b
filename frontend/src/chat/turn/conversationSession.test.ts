import { describe, expect, it } from "vitest";
import type { ProjectionMessage } from "../../bridge";
import {
  applyTurnEvents,
  applyTurnSnapshot,
  createIdleSession,
  durableActivityMissing,
  orderSessionMessages,
  type ConversationSession,
} from "./conversationSession";
import { metadataOf } from "./messageMetadata";
import type { ConversationTurnSnapshot, TurnEvent } from "./types";

const T0 = Date.parse("2026-01-01T00:00:00.000Z");

function event(taskId: string, eventSeq: number, method: string, params: object = {}): TurnEvent {
  return {
    taskId,
    conversationId: "c1",
    eventSeq,
    method,
    params: params as never,
    requestId: null,
    receivedAt: T0 + eventSeq * 1000,
  };
}

const started = (task: string, request = "r-" + task) =>
  event(task, 1, "mirevak/codex/turnStarted", { clientRequestId: request, userMessageId: `user-${task}` });
const delta = (task: string, seq: number, text: string) =>
  event(task, seq, "item/agentMessage/delta", { itemId: "m", delta: text });

function user(task: string, at = T0): ProjectionMessage {
  return {
    id: `user-${task}`,
    conversationId: "c1",
    role: "user",
    content: "hi",
    metadataJson: "{}",
    createdAt: new Date(at).toISOString(),
  };
}

const ids = (s: ConversationSession) => s.messages.map((m) => m.id);

describe("conversation session", () => {
  it("shows a retried request as a live reply and stores a failed turn's error as its reply, also after a snapshot", () => {
    const retry = (seq: number) => event("t1", seq, "error", { willRetry: true, error: { message: "429" } });
    let { session } = applyTurnEvents(createIdleSession("c1", [user("t1")]), [started("t1"), retry(2), retry(3)]);
    const live = metadataOf(session.streamingAssistant!);
    expect([live.codexRetrying, live.codexRetryAttempt, live.codexRetryMax]).toEqual([true, 2, 5]);
    ({ session } = applyTurnEvents(session, [
      event("t1", 4, "turn/completed", { turn: { status: "failed" } }),
      event("t1", 5, "mirevak/codex/turnFinalized", {
        status: "failed",
        assistantMessageId: "a-1",
        queuePaused: true,
        errorMessage: "stream disconnected: 500",
      }),
    ]));
    const stored = session.messages.find((m) => m.id === "a-1")!;
    expect(metadataOf(stored)).toMatchObject({
      codexTerminalStatus: "failed",
      codexErrorMessage: "stream disconnected: 500",
    });
    expect(metadataOf(stored).codexRetrying).toBeUndefined();

    // Without a reply or retries there was nothing live: the error still stands as the reply.
    ({ session } = applyTurnEvents(createIdleSession("c1", [user("t2")]), [
      started("t2"),
      event("t2", 2, "mirevak/codex/turnFinalized", {
        status: "interrupted",
        assistantMessageId: "a-2",
        queuePaused: true,
        errorMessage: "codex: not found",
      }),
    ]));
    expect(ids(session)).toEqual(["user-t2", "a-2"]);

    // A snapshot taken while the agent retries shows the retry.
    const snapshot = {
      projection: {
        taskId: "t3",
        status: "running",
        eventSeq: 3,
        assistantText: "",
        updatedAt: T0,
        reducerState: { assistantMessageId: "codex-assistant-live-t3", transcriptItems: [], codexRetryAttempt: 1 },
      },
      snapshotSeq: 3,
      eventTail: [],
      pendingMessages: [],
      headEventSeq: 3,
      queuePaused: false,
    } as unknown as ConversationTurnSnapshot;
    const restored = applyTurnSnapshot({
      conversationId: "c1",
      stableMessages: [user("t3")],
      previousState: null,
      snapshot,
      bootstrapEvents: [],
    }).session;
    expect(metadataOf(restored.streamingAssistant!).codexRetryAttempt).toBe(1);
  });

  it("streams a reply and stores it under its durable id when the task is finalised", () => {
    const first = applyTurnEvents(createIdleSession("c1", [user("t1")]), [
      started("t1"),
      delta("t1", 2, "Hel"),
      delta("t1", 3, "lo"),
    ]);
    expect(first.gap).toBeNull();
    let session = first.session;
    expect(session.status).toBe("running");
    expect(ids(session)).toEqual(["user-t1", "codex-assistant-live-t1"]);
    expect(metadataOf(session.stableMessages[0]).codexQueueStatus).toBe("claimed");
    ({ session } = applyTurnEvents(session, [
      event("t1", 4, "turn/completed", { turn: { status: "completed" } }),
      event("t1", 5, "mirevak/codex/turnFinalized", {
        status: "succeeded",
        assistantMessageId: "a-1",
        queuePaused: false,
      }),
    ]));
    expect(session.status).toBe("succeeded");
    expect(session.streamingAssistant).toBeUndefined();
    const reply = session.messages.at(-1)!;
    expect([reply.id, reply.content, metadataOf(reply).codexTerminalStatus]).toEqual(["a-1", "Hello", "succeeded"]);
  });

  it("skips covered events and reports a gap", () => {
    const first = applyTurnEvents(createIdleSession("c1", []), [started("t1"), delta("t1", 2, "a")]).session;
    const again = applyTurnEvents(first, [delta("t1", 2, "a"), delta("t1", 4, "b")]);
    expect(again.gap).toEqual({ expected: 3, received: 4 });
    expect(again.session.streamingAssistant?.content).toBe("a");
  });

  it("keeps a paused turn's items as retained output and switches to the next task", () => {
    let { session } = applyTurnEvents(createIdleSession("c1", [user("t1")]), [
      started("t1"),
      event("t1", 2, "item/started", { item: { type: "commandExecution", id: "c", command: "ls" } }),
      delta("t1", 3, "partial"),
      event("t1", 4, "mirevak/codex/turnFinalized", { status: "failed", assistantMessageId: "a-1", queuePaused: true }),
    ]);
    expect(session.queuePaused).toBe(true);
    const reply = session.stableMessages.find((m) => m.id === "a-1")!;
    expect(metadataOf(reply).codexPartial).toBe(true);
    expect(metadataOf(session.retainedTranscriptItems[0]).codexRetainedPartial).toBe(true);
    // Another task's events other than its first start are ignored.
    expect(applyTurnEvents(session, [delta("t2", 2, "x")]).session.taskId).toBe("t1");
    ({ session } = applyTurnEvents(session, [started("t2")]));
    expect([session.taskId, session.status, session.queuePaused]).toEqual(["t2", "running", false]);
    expect(session.messages.map((m) => m.id)).toContain("codex-command-t1-c-0");
  });

  it("hides a queued user message until its task starts", () => {
    const snapshot: ConversationTurnSnapshot = {
      task: { taskId: "t1", status: "running" },
      projection: null,
      snapshotSeq: 1,
      eventTail: [],
      headEventSeq: 1,
      queuePaused: false,
      pendingMessages: [
        { id: "p2", clientRequestId: "r-t2", messageId: "user-t2", content: "next", status: "queued", createdAt: "" },
      ],
    };
    const stable = [user("t1"), user("t2", T0 + 10)];
    const attached = applyTurnSnapshot({
      conversationId: "c1",
      stableMessages: stable,
      previousState: null,
      snapshot,
      bootstrapEvents: [],
    });
    expect(attached.gap).toBeNull();
    let session = attached.session;
    expect(ids(session)).toEqual(["user-t1"]);
    ({ session } = applyTurnEvents(session, [
      event("t1", 2, "mirevak/codex/turnFinalized", { status: "succeeded", queuePaused: false }),
      started("t2"),
    ]));
    expect(ids(session)).toEqual(["user-t1", "user-t2"]);
    expect(session.pendingMessages).toEqual([]);
  });

  it("reports a gap when a snapshot's tail stops below its head", () => {
    const snapshot: ConversationTurnSnapshot = {
      task: { taskId: "t1", status: "running" },
      projection: null,
      snapshotSeq: 2,
      eventTail: [],
      headEventSeq: 5,
      queuePaused: false,
      pendingMessages: [],
    };
    const { gap } = applyTurnSnapshot({
      conversationId: "c1",
      stableMessages: [],
      previousState: null,
      snapshot,
      bootstrapEvents: [],
    });
    expect(gap).toEqual({ expected: 3, received: 5 });
  });

  it("orders one task's messages at equal times: user, items by sequence, others, final reply", () => {
    const at = new Date(T0).toISOString();
    const msg = (id: string, role: string, meta: object): ProjectionMessage => ({
      id,
      conversationId: "c1",
      role,
      content: id,
      createdAt: at,
      metadataJson: JSON.stringify({ codexTaskId: "t", ...meta }),
    });
    const list = [
      msg("final", "assistant", { codexTerminalStatus: "succeeded" }),
      msg("item2", "tool", { codexEventSeq: 2 }),
      msg("other", "system", {}),
      msg("item1", "tool", { codexEventSeq: 1 }),
      msg("user", "user", {}),
    ];
    expect(orderSessionMessages(list).map((m) => m.id)).toEqual(["user", "item1", "item2", "other", "final"]);
  });
});

describe("durable activity of a finished turn", () => {
  const message = (id: string, role: ProjectionMessage["role"], meta: object = {}): ProjectionMessage => ({
    id,
    conversationId: "c1",
    role,
    content: "x",
    metadataJson: JSON.stringify(meta),
    createdAt: new Date(T0).toISOString(),
  });
  const partialReply = message("codex-assistant-live-t1", "assistant", {
    codexTaskId: "t1",
    codexRetainedPartial: true,
  });
  const item = message("cmd-1", "tool", { codexTaskId: "t1", codexRetainedPartial: true });
  const finalReply = message("a-1", "assistant", {
    codexAppServer: true,
    codexTaskId: "t1",
    codexTerminalStatus: "cancelled",
    codexStreaming: false,
  });

  it.each<[string, ProjectionMessage[], boolean]>([
    ["nothing stored yet", [user("t1")], true],
    ["the item stored but no final reply", [user("t1"), item], true],
    ["the item and the task's final reply stored", [user("t1"), item, finalReply], false],
    [
      "a reply still streaming is no final reply",
      [
        item,
        {
          ...finalReply,
          metadataJson:
            '{"codexAppServer":true,"codexTaskId":"t1","codexTerminalStatus":"cancelled","codexStreaming":true}',
        },
      ],
      true,
    ],
  ])("%s", (_, stored, missing) => {
    const session = { retainedAssistants: [partialReply], retainedTranscriptItems: [item] };
    expect(durableActivityMissing(session, stored)).toBe(missing);
  });
});
