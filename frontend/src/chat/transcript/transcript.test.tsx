// @vitest-environment jsdom
import { render, screen } from "@testing-library/react";
import { useRef } from "react";
import { describe, expect, it } from "vitest";
import type { ProjectionMessage } from "../../bridge";
import "../../locales/i18n";
import { formatDuration, smartJoin } from "./activityRows";
import { ChatTranscript } from "./ChatTranscript";
import { buildTranscriptItems } from "./transcriptItems";

const T0 = Date.parse("2026-01-01T10:00:00.000Z");
let seq = 0;

function msg(
  id: string,
  role: string,
  at: number,
  meta: Record<string, unknown> = {},
  content = id,
): ProjectionMessage {
  return {
    id,
    conversationId: "c",
    role,
    content,
    createdAt: new Date(T0 + at * 1000).toISOString(),
    metadataJson: JSON.stringify(meta),
  };
}

const user = (id: string, at: number) => msg(id, "user", at, { codexAppServer: true, codexTaskId: "t" });
function activity(id: string, at: number, eventType: string, payload: Record<string, unknown> = {}) {
  seq += 1;
  return msg(id, "tool", at, {
    codexAppServer: true,
    codexTaskId: "t",
    codexEventSeq: seq,
    orchestratorEventType: eventType,
    orchestratorEventPayload: payload,
  });
}
const reply = (at: number, streaming = false) =>
  msg("reply", "assistant", at, {
    codexAppServer: true,
    codexTaskId: "t",
    ...(streaming ? { codexStreaming: true } : { codexTerminalStatus: "succeeded" }),
  });

describe("transcript items", () => {
  it("folds a finished turn's activity into one completed group above the reply", () => {
    const items = buildTranscriptItems(
      [
        user("u", 0),
        activity("r1", 1, "reasoning_text", { text: "Think" }),
        activity("c1", 2, "item.command.started", { command: "ls" }),
        reply(65),
      ],
      null,
    );
    expect(items.map((i) => i.type)).toEqual(["message", "group", "message"]);
    expect(items[1]).toMatchObject({ completed: true, elapsedMs: 65_000, defaultOpen: false });
  });

  it("merges outputs into their completed command and drops a finished tool's start", () => {
    const items = buildTranscriptItems(
      [
        user("u", 0),
        activity("o1", 1, "item.command.output", { text: "out-a", codexItemId: "cmd" }),
        activity("o2", 2, "item.command.output", { text: "out-b", codexItemId: "cmd" }),
        activity("o3", 3, "item.command.output", { text: "out-c", codexItemId: "cmd" }),
        activity("done", 4, "item.command.completed", { command: "make", codexItemId: "cmd", status: "completed" }),
        activity("ts", 5, "item.tool.started", { name: "search", toolCallId: "tool" }),
        activity("tc", 6, "item.tool.completed", { summary: "found", toolCallId: "tool" }),
      ],
      "t",
    );
    const group = items.find((i) => i.type === "group");
    expect(group?.type === "group" && group.rows.map((r) => [r.id, r.artifacts])).toEqual([
      ["done", ["out-a", "out-b", "out-c"]],
      ["tc", []],
    ]);
  });

  it("gives a streaming reply the running turn's rows inline and puts the live status after the user message", () => {
    const items = buildTranscriptItems(
      [user("u", 0), activity("p", 1, "assistant.process", { text: "Looking" }), reply(2, true)],
      "t",
    );
    expect(items.map((i) => i.type)).toEqual(["message", "live", "message"]);
    const streaming = items[2];
    expect(streaming.type === "message" && streaming.inlineRows.map((r) => r.id)).toEqual(["p"]);
  });

  it("shows approval requests as cards", () => {
    const items = buildTranscriptItems(
      [user("u", 0), activity("a", 1, "approval.requested", { category: "command", action: "rm -rf" })],
      null,
    );
    expect(items[1]).toMatchObject({ type: "card", row: { title: "command · rm -rf" } });
  });

  it.each([
    ["hello", "world", "hello world"],
    ["hello", "世界", "hello世界"],
    ["done", ".", "done."],
    ["(", "x", "(x"],
  ])("joins %j and %j", (a, b, joined) => {
    expect(smartJoin(a, b)).toBe(joined);
  });

  it.each([
    [999, "999ms"],
    [1500, "1.5s"],
    [2000, "2s"],
    [125_000, "2m 5s"],
    [120_000, "2m"],
  ])("formats %d ms as %s", (ms, text) => {
    expect(formatDuration(ms)).toBe(text);
  });
});

function Harness({ messages }: { messages: ProjectionMessage[] }) {
  const scroll = useRef<HTMLDivElement>(null);
  return (
    <div ref={scroll} style={{ height: 600, overflow: "auto" }}>
      <ChatTranscript
        messages={messages}
        runningTaskId={null}
        scrollElement={scroll}
        hasOlderMessages={false}
        loadingOlderMessages={false}
        olderMessagesError={null}
        onLoadOlderMessages={async () => undefined}
      />
    </div>
  );
}

describe("ChatTranscript", () => {
  it("renders a long conversation virtualised, only the rows near the view", () => {
    const messages = Array.from({ length: 250 }, (_, i) =>
      msg(`m${i}`, i % 2 ? "assistant" : "user", i, {}, `text ${i}`),
    );
    render(<Harness messages={messages} />);
    expect(screen.getByTestId("chat-transcript").dataset.virtual).toBe("true");
    expect(screen.queryAllByTestId("transcript-row").length).toBeLessThan(60);
  });

  it("shows a user message of 40 lines folded with a show-more button", () => {
    render(
      <Harness messages={[msg("u", "user", 0, {}, Array.from({ length: 40 }, (_, i) => `line ${i}`).join("\n"))]} />,
    );
    expect(screen.getByRole("button", { name: /Show more|展开/ })).toBeTruthy();
  });
});
