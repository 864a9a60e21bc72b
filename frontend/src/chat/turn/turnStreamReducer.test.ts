import { describe, expect, it } from "vitest";
import type { ProjectionMessage } from "../../bridge";
import { joinStreamTexts, REDUCER_IDENTITY_MISMATCH, TurnStreamReducer } from "./turnStreamReducer";
import type { CodexTurnReducerState, TurnEvent } from "./types";

// The turns the native reducer is tested with: the page must give the same
// reducer state and the same messages, byte for byte in the metadata.
interface Fixture {
  taskId: string;
  conversationId: string;
  events: TurnEvent[];
  expected: {
    outcomes: string[];
    projection: { assistantText: string; reducerState: CodexTurnReducerState };
    messages: ProjectionMessage[];
  };
}

const fixtures = import.meta.glob<Fixture>("../../../../tests/fixtures/turn-projection/*.json", {
  eager: true,
  import: "default",
});

function run(events: Omit<TurnEvent, "taskId" | "conversationId" | "eventSeq">[], raw = false) {
  const reducer = new TurnStreamReducer("c1", "t1", "codex-assistant-live-t1", null, raw, () => 0);
  for (const e of events) reducer.applyEvent({ ...e, conversationId: "c1" });
  return reducer.snapshot();
}

const ev = (method: string, params: object, receivedAt = 1_735_700_000_000) => ({
  method,
  params: params as never,
  requestId: null,
  receivedAt,
});

describe("TurnStreamReducer", () => {
  it("finds the shared fixtures", () => {
    expect(Object.keys(fixtures).length).toBeGreaterThanOrEqual(5);
  });

  it.each(Object.entries(fixtures).map(([path, f]) => [path.split("/").pop()!, f] as const))(
    "gives the native result for %s",
    (_name, fixture) => {
      const state = fixture.expected.projection.reducerState;
      const reducer = new TurnStreamReducer(fixture.conversationId, fixture.taskId, state.assistantMessageId);
      fixture.events.forEach((event, i) => {
        if (fixture.expected.outcomes[i] === "Applied") reducer.applyEvent(event);
      });
      const snap = reducer.snapshot();
      expect(snap.assistantText).toBe(fixture.expected.projection.assistantText);
      expect(snap.transcriptItems).toEqual(fixture.expected.messages);
      expect(snap.state).toEqual(state);
    },
  );

  it("refuses a state of another task", () => {
    const state = new TurnStreamReducer("c1", "t1", "codex-assistant-live-t1").snapshot().state;
    expect(() => new TurnStreamReducer("c1", "t2", "codex-assistant-live-t2", state)).toThrow(
      REDUCER_IDENTITY_MISMATCH,
    );
  });

  it("turns text before a command into a process note and starts the reply anew", () => {
    const snap = run([
      ev("item/agentMessage/delta", { itemId: "m1", delta: "A" }),
      ev("item/started", {
        threadId: "th",
        turnId: "tu",
        item: { type: "commandExecution", id: "cmd 1", command: "ls" },
      }),
      ev("item/agentMessage/delta", { itemId: "m2", delta: "B" }),
    ]);
    expect(snap.transcriptItems.map((m) => [m.id, m.content])).toEqual([
      ["codex-assistant.process-t1-cmd-1-0", "A"],
      ["codex-command-t1-cmd-1-0", "ls"],
    ]);
    expect(snap.assistantText).toBe("B");
  });

  it("keeps the last 1,200 UTF-16 units of command output without splitting a pair", () => {
    const long = "x".repeat(5000) + "😀".repeat(10);
    const snap = run([ev("item/commandExecution/outputDelta", { itemId: "c", delta: long })]);
    const text = snap.transcriptItems[0].content;
    expect(text.length).toBeLessThanOrEqual(1200);
    expect(text.endsWith("😀".repeat(10))).toBe(true);
    const odd = run([ev("item/commandExecution/outputDelta", { itemId: "c", delta: "😀".repeat(700) })]);
    expect(odd.transcriptItems[0].content).toBe("😀".repeat(600));
  });

  it("makes reasoning items of summaries, and of raw text only when shown", () => {
    const events = [
      ev("item/reasoning/textDelta", { threadId: "th", turnId: "tu", itemId: "r", contentIndex: 0, delta: "raw" }),
      ev("item/reasoning/summaryTextDelta", { threadId: "th", turnId: "tu", itemId: "r", summaryIndex: 0, delta: "S" }),
    ];
    expect(run(events).transcriptItems.map((m) => m.id)).toEqual(["codex-reasoning-t1-r-summary-0-0"]);
    expect(run(events, true).transcriptItems.map((m) => m.id)).toEqual([
      "codex-reasoning-t1-r-text-0-0",
      "codex-reasoning-t1-r-summary-0-0",
    ]);
  });

  it.each([
    ["one changed line each way", "--- a/f\n+++ b/f\n-x\n+y\n", "Changed 1 file (+1 -1)"],
    ["no changed lines", "diff --git a/f b/f\n", "Changed 1 file"],
    ["two files", "diff --git a/a b/a\n+1\ndiff --git a/b b/b\n-2\n", "Changed 2 files (+1 -1)"],
  ])("summarises a diff with %s", (_case, diff, content) => {
    expect(run([ev("turn/diff/updated", { turnId: "tu", diff })]).transcriptItems[0].content).toBe(content);
  });

  it.each([
    [["One", "Two"], "One\n\nTwo"],
    [["One\n", "Two"], "One\nTwo"],
    [["", "A", " B"], "A B"],
  ])("joins stream pieces %j", (pieces, joined) => {
    expect(joinStreamTexts(pieces)).toBe(joined);
  });
});
