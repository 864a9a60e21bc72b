import { describe, expect, it } from "vitest";
import type { ProjectionMessage } from "../bridge";
import { asStoredSnapshot, mergeRecoveryPage, messageIdentity, metadataOf, recoveryMergeRecord } from "./messageMerge";

function message(id: string, role = "assistant", metadata?: Record<string, unknown>): ProjectionMessage {
  return {
    id,
    conversationId: "c1",
    role,
    content: id,
    metadataJson: metadata ? JSON.stringify(metadata) : "{}",
    createdAt: "2026-01-01T00:00:00Z",
  };
}

const streaming = message("live", "assistant", { codexAppServer: true, codexStreaming: true, codexTaskId: "t1" });

describe("recovery page merge", () => {
  it("takes the page as it is when nothing is shown yet", () => {
    const page = [message("a"), message("b")];
    expect(mergeRecoveryPage([], page, new Set())).toBe(page);
  });

  it("keeps older pages in front and a live reply the store does not hold at the end", () => {
    const merged = mergeRecoveryPage(
      [message("old"), message("a"), streaming],
      [message("a"), message("b")],
      new Set(["old"]),
    );
    expect(merged.map((m) => m.id)).toEqual(["old", "a", "b", "live"]);
  });

  it("drops the live reply once the stored page holds the task's final reply", () => {
    const retained = message("partial", "assistant", {
      codexAppServer: true,
      codexRetainedPartial: true,
      codexTaskId: "t1",
    });
    const final = message("final", "assistant", {
      codexAppServer: true,
      codexTerminalStatus: "completed",
      codexTaskId: "t1",
    });
    expect(mergeRecoveryPage([message("a"), retained], [message("a"), final], new Set()).map((m) => m.id)).toEqual([
      "a",
      "final",
    ]);
  });

  it.each([
    [{ codexAppServer: true, codexStreaming: true }, "stream:m"],
    [{ codexAppServer: true, codexRetainedPartial: true }, "retained:m"],
    [
      { codexAppServer: true, codexEventSeq: 4, codexThreadId: "th", codexTurnId: "tu", codexItemId: "i" },
      "activity::th:tu:i::4",
    ],
    [{ codexAppServer: false, codexStreaming: true }, null],
    [undefined, null],
  ])("identity of %j is %j", (metadata, expected) => {
    expect(messageIdentity(message("m", "assistant", metadata))).toBe(expected);
  });
});

describe("stored snapshots", () => {
  it("turns a stored streaming reply into a finished snapshot", () => {
    const stored = asStoredSnapshot(
      message("m", "assistant", { codexAppServer: true, codexStreaming: true, codexRetrying: true, codexRetryMax: 3 }),
    );
    expect(metadataOf(stored)).toEqual({ codexAppServer: true, codexStreamingSnapshot: true });
  });

  it("leaves other messages and unreadable metadata alone", () => {
    const plain = message("m", "user");
    expect(asStoredSnapshot(plain)).toBe(plain);
    expect(metadataOf({ ...plain, metadataJson: "{broken" })).toEqual({});
  });
});

describe("the recovery merge record", () => {
  it("is kept only when live messages were shown or more pages exist", () => {
    const page = [message("a")];
    expect(recoveryMergeRecord([message("a")], page, page, false)).toBeNull();
    expect(recoveryMergeRecord([], page, page, true)).toMatchObject({ hasMore: true, liveCount: 0 });
  });

  it("names the live messages before the merge and the page's final replies", () => {
    const final = message("final", "assistant", {
      codexAppServer: true,
      codexTaskId: "t1",
      codexTerminalStatus: "succeeded",
    });
    const merged = mergeRecoveryPage([streaming], [final], new Set());
    const record = recoveryMergeRecord([streaming], [final], merged, false);
    expect(record).toMatchObject({
      liveCount: 1,
      mergedCount: merged.length,
      finalReplies: [{ id: "final", taskId: "t1", terminalStatus: "succeeded" }],
      liveBefore: [{ id: "live", taskId: "t1", streaming: true, retained: false }],
    });
  });
});
