import { describe, expect, it } from "vitest";
import {
  isArtifactItem,
  messageFromItem,
  parseSseBlocks,
  statusAfter,
  type OrchestratorItem,
} from "./orchestratorItems";

const item = (type: string, payload: Record<string, unknown> = {}): OrchestratorItem => ({ seq: 7, type, payload });

describe("orchestrator stream", () => {
  it("reads data lines of complete blocks and keeps the unfinished rest", () => {
    const body = 'event: item\ndata: {"seq":1,\ndata:  "type":"a"}\n\ndata: broken\n\ndata: {"seq":2';
    expect(parseSseBlocks(body)).toEqual({ items: [{ seq: 1, type: "a" }], rest: 'data: {"seq":2' });
  });

  it.each([
    [item("turn.completed"), "succeeded"],
    [item("turn.failed"), "failed"],
    [item("approval.requested"), "waiting_user"],
    [item("status.changed", { to: "paused" }), "paused"],
    [item("item.tool.started"), null],
    [item("done"), "succeeded"],
    [item("error"), "failed"],
    [item("approval_requested"), "waiting_user"],
    [item("runtime.event", { sourceEventType: "approval.requested" }), "waiting_user"],
    [item("runtime.event", { sourceEventType: "done" }), "succeeded"],
    [item("turn.completed", { sourceEventType: "reasoning_text" }), null],
  ])("%j leads to %j", (i, status) => {
    expect(statusAfter(i)).toBe(status);
  });

  it.each([
    [item("assistant_text", { text: "Hi" }), "assistant", "Hi"],
    [item("ask_user", { question: "Which cut?" }), "system", "Which cut?"],
    [item("approval.requested", { category: "shell", action: "rm" }), "system", "shell · rm"],
    [item("approval.requested", {}), "system", "approval.requested"],
    [item("approval.resolved", { approved: false }), "system", "denied"],
    [item("item.tool.started", { toolCallId: "call-1" }), "tool", "call-1"],
    [item("x", { sourceEventType: "reasoning_text" }), "tool", "reasoning_text"],
  ])("%j becomes a %s message %j", (i, role, content) => {
    expect(messageFromItem(i, "task-1")).toMatchObject({ role, content, metadata: { orchestratorTaskId: "task-1" } });
  });

  it("makes no message of a status change or an empty result", () => {
    expect(messageFromItem(item("status.changed", { to: "x" }), "t")).toBeNull();
    expect(messageFromItem(item("turn.completed"), "t")).toBeNull();
  });

  it("recognises artifacts, also a file named deep in a completed tool", () => {
    expect(isArtifactItem(item("item.artifact.ready"))).toBe(true);
    expect(isArtifactItem(item("artifact_ready"))).toBe(true);
    expect(
      isArtifactItem(item("runtime.event", { sourceEventType: "tool_call_completed", artifact: { url: "u" } })),
    ).toBe(true);
    expect(isArtifactItem(item("item.tool.completed", { artifacts: [{ meta: { savedPath: "/a.png" } }] }))).toBe(true);
    expect(isArtifactItem(item("item.tool.completed", { artifacts: [{ meta: { size: 1 } }] }))).toBe(false);
  });
});
