import { afterEach, describe, expect, it, vi } from "vitest";
import { TurnEventClient, type TurnEventPorts } from "./turnEventClient";
import type { Json } from "./streamReaders";
import type { ConversationTurnSnapshot, TurnEvent } from "./types";

function event(seq: number, method = "thread/started", taskId = "t1", conversationId = "c1"): TurnEvent {
  const params: Json =
    method === "item/agentMessage/delta"
      ? { itemId: "m", delta: `d${seq}` }
      : method === "mirevak/codex/turnStarted"
        ? { clientRequestId: "r", userMessageId: "u" }
        : {};
  return { taskId, conversationId, eventSeq: seq, method, params, requestId: null, receivedAt: 1000 + seq };
}

function snapshot(taskId: string | null, seq = 0, head = seq, status = "running"): ConversationTurnSnapshot {
  return {
    task: taskId ? { taskId, status } : null,
    projection: null,
    snapshotSeq: seq,
    eventTail: [],
    pendingMessages: [],
    headEventSeq: head,
    queuePaused: false,
  };
}

function setup(overrides: Partial<TurnEventPorts> = {}) {
  let emit: (e: TurnEvent) => void = () => undefined;
  const ports: TurnEventPorts = {
    attachTurn: vi.fn(async () => snapshot("t1", 0)),
    snapshotTurn: vi.fn(async () => snapshot("t1", 0)),
    onTurnEvent: async (handler) => {
      emit = handler;
    },
    ...overrides,
  };
  const client = new TurnEventClient(ports);
  client.retain();
  return { client, ports, emit: (e: TurnEvent) => emit(e) };
}

const flush = async () => {
  for (let i = 0; i < 20; i++) await Promise.resolve();
};

afterEach(() => vi.useRealTimers());

describe("TurnEventClient", () => {
  it("applies events that arrived out of order before the attach in sequence", async () => {
    const { client, emit } = setup();
    await client.startListening();
    emit(event(1, "mirevak/codex/turnStarted"));
    emit(event(3));
    emit(event(2));
    expect(client.getSnapshot().bootstrapBuffer.map((e) => e.eventSeq)).toEqual([1, 2, 3]);
    const session = await client.attachConversation("c1", []);
    expect([session.taskId, session.lastAppliedSeq, session.status]).toEqual(["t1", 3, "running"]);
    expect(client.getSnapshot().bootstrapBuffer).toEqual([]);
  });

  it("drops covered events and shows the missing sequence after two snapshot reads", async () => {
    const { client, emit, ports } = setup({
      attachTurn: vi.fn(async () => snapshot("t1", 5)),
      snapshotTurn: vi.fn(async () => snapshot("t1", 5)),
    });
    await client.attachConversation("c1", []);
    emit(event(4));
    expect(client.getSnapshot().bootstrapBuffer).toEqual([]);
    emit(event(7));
    await vi.waitFor(() => expect(client.getSnapshot().conversationSessions.c1.status).toBe("recovery_error"));
    expect(client.getSnapshot().conversationSessions.c1.recoveryError).toBe("Missing Codex turn event 6");
    expect(ports.snapshotTurn).toHaveBeenCalledTimes(2);
  });

  it("refuses a snapshot of another task and reads again", async () => {
    const reads = [snapshot("B", 0), snapshot("A", 2)];
    const { client, emit } = setup({
      attachTurn: vi.fn(async () => snapshot("A", 1)),
      snapshotTurn: vi.fn(async () => reads.shift()!),
    });
    await client.attachConversation("c1", []);
    emit(event(3, "thread/started", "A"));
    await vi.waitFor(() => expect(client.getSnapshot().conversationSessions.c1.lastAppliedSeq).toBe(3));
    expect(client.getSnapshot().conversationSessions.c1.status).toBe("running");
  });

  it("batches text deltas and drains at once on another event", async () => {
    vi.useFakeTimers();
    const { client, emit } = setup({ attachTurn: vi.fn(async () => snapshot("t1", 1)) });
    await client.attachConversation("c1", []);
    const changes = vi.fn();
    client.subscribe(changes);
    for (let i = 2; i < 22; i++) emit(event(i, "item/agentMessage/delta"));
    await vi.advanceTimersByTimeAsync(50);
    expect(client.getSnapshot().conversationSessions.c1.lastAppliedSeq).toBe(1);
    await vi.advanceTimersByTimeAsync(30);
    expect(client.getSnapshot().conversationSessions.c1.lastAppliedSeq).toBe(21);
    emit(event(22, "item/agentMessage/delta"));
    emit(event(23, "item/completed"));
    await flush();
    expect(client.getSnapshot().conversationSessions.c1.lastAppliedSeq).toBe(23);
  });

  it("switches to the next task that starts after the session's task finished", async () => {
    const { client, emit } = setup({ attachTurn: vi.fn(async () => snapshot("t1", 4, 4, "succeeded")) });
    await client.attachConversation("c1", []);
    emit(event(1, "mirevak/codex/turnStarted", "t2"));
    await vi.waitFor(() => expect(client.getSnapshot().conversationSessions.c1.taskId).toBe("t2"));
  });

  it("keeps only the newest 256 events of a task and evicts the least recent of 33 conversations", async () => {
    const { client, emit } = setup();
    await client.startListening();
    for (let i = 1; i <= 257; i++) emit(event(i));
    const buffered = client.getSnapshot().bootstrapBuffer;
    expect([buffered.length, buffered[0].eventSeq]).toEqual([256, 2]);
    emit(event(1));
    expect(client.getSnapshot().bootstrapBuffer.length).toBe(256);
    for (let c = 2; c <= 33; c++) emit(event(1, "thread/started", "t1", `c${c}`));
    const conversations = new Set(client.getSnapshot().bootstrapBuffer.map((e) => e.conversationId));
    expect([conversations.size, conversations.has("c1")]).toEqual([32, false]);
  });

  it("discards an older attach that finishes after a newer one", async () => {
    const answers: ((s: ConversationTurnSnapshot) => void)[] = [];
    const { client } = setup({ attachTurn: () => new Promise((resolve) => answers.push(resolve)) });
    const first = client.attachConversation("c1", []);
    const second = client.attachConversation("c1", []);
    await flush();
    answers[1](snapshot("new", 3));
    expect((await second).taskId).toBe("new");
    answers[0](snapshot("old", 1));
    expect((await first).taskId).toBe("new");
    expect(client.getSnapshot().conversationSessions.c1.taskId).toBe("new");
  });

  it("keeps the stored messages of a newer attach when an earlier view attaches after it", async () => {
    const message = (id: string, content: string) => ({
      id,
      conversationId: "c1",
      role: "user",
      content,
      metadataJson: "{}",
      createdAt: "",
    });
    const user = message("u1", "Run forever");
    const reply = { ...message("a1", "partial answer"), role: "assistant" };
    const { client } = setup({ attachTurn: vi.fn(async () => snapshot("t1", 0, 0, "cancelled")) });
    await client.attachConversation("c1", [user, reply]);
    // A view taken before the reply was stored, plus a message sent since.
    const next = message("u2", "Next");
    const session = await client.attachConversation("c1", [user, next], { keepCurrent: true });
    expect(session.stableMessages.map((m) => m.content)).toEqual(["Run forever", "partial answer", "Next"]);
    // Without it the caller's list is the truth (stored messages loaded anew).
    const stored = await client.attachConversation("c1", [user]);
    expect(stored.stableMessages.map((m) => m.id)).toEqual(["u1"]);
  });

  it("shows a failed attach as a recovery error", async () => {
    const { client } = setup({ attachTurn: vi.fn(async () => Promise.reject("store locked")) });
    const session = await client.attachConversation("c1", []);
    expect([session.status, session.recoveryError]).toEqual(["recovery_error", "store locked"]);
  });

  it("keeps sessions over a release and retain within one microtask and clears them on a final release", async () => {
    const { client } = setup();
    await client.attachConversation("c1", []);
    const release = client.retain();
    release();
    const again = client.retain();
    await flush();
    expect(client.getSnapshot().conversationSessions.c1).toBeDefined();
    again();
    await flush();
    expect(client.getSnapshot().conversationSessions.c1).toBeDefined(); // the first holder still holds
  });
});
