// @vitest-environment jsdom
import { cleanup, render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useRef } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { ProjectionMessage } from "../../bridge";
import i18next from "i18next";
import "../../locales/i18n";
import { activityRowOf, formatDuration, smartJoin } from "./activityRows";
import { ChatTranscript, type ReportSelection } from "./ChatTranscript";
import { MessageAttachments } from "./MessageAttachments";
import { olderTaskStatus } from "./olderTaskStatus";
import { operationOf, operationsLine, runIsActive } from "./rowOperations";
import type { OlderTaskControls } from "./TaskCards";
import { buildTranscriptItems } from "./transcriptItems";
import { elapsedText } from "./TranscriptRows";

afterEach(cleanup);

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

  it("puts the live header under the user message and the thinking row at the very end", () => {
    const items = buildTranscriptItems(
      [user("u", 0), activity("c", 1, "item.command.started", { command: "ls" })],
      "t",
    );
    expect(items.map((i) => i.type)).toEqual(["message", "live", "group", "thinking"]);
  });

  const otherUser = msg("u0", "user", 0, { codexAppServer: true, codexTaskId: "other" });
  const approval = activity("a", 1, "approval.requested", { category: "command" });
  it.each([
    ["right under its own task's prompt", false, [user("u", 0)]],
    ["under another task's prompt", true, [otherUser]],
    ["after an event card of its task", true, [user("u", 0), approval]],
  ])("a running turn's reasoning-only group %s is open: %j", (_case, open, before) => {
    const reasoning = [activity("r1", 2, "reasoning_text", { text: "Hmm" }), activity("r2", 3, "reasoning_text")];
    const group = buildTranscriptItems([...before, ...reasoning], "t").find((i) => i.type === "group");
    expect(group).toMatchObject({ completed: false, defaultOpen: open });
  });

  it.each([
    ["en", 2_000, "2s"],
    ["en", 75_000, "1m 15s"],
    ["en", 3_700_000, "1h 1m 40s"],
    ["zh", 2_000, "2 秒"],
    ["zh", 75_000, "1分 15秒"],
    ["zh", 3_700_000, "1时 1分 40秒"],
  ])("writes an elapsed time in %s: %d ms as %j", (language, ms, text) => {
    expect(elapsedText(i18next.getFixedT(language), ms)).toBe(text);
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

// An older task's messages, as the task orchestrator's items were stored.
function older(id: string, role: string, at: number, eventType: string | null, payload = {}, content = id) {
  return msg(
    id,
    role,
    at,
    eventType
      ? { orchestratorTaskId: "old", orchestratorEventType: eventType, orchestratorEventPayload: payload }
      : { orchestratorTaskId: "old" },
    content,
  );
}

describe("older tasks", () => {
  it.each([
    ["hello", "世界", "hello世界"],
    ["hello", "world", "hello world"],
  ])("joins text chunks %j and %j of one task into one message", (a, b, joined) => {
    const items = buildTranscriptItems(
      [
        older("q", "user", 0, null, {}, "ask"),
        older("a", "assistant", 1, "assistant_text", {}, a),
        older("b", "assistant", 2, "item.message.delta", {}, b),
        older("t", "tool", 3, "item.tool.started", { name: "x" }),
      ],
      null,
    );
    expect(items.map((i) => i.type)).toEqual(["message", "message", "group"]);
    expect(items[1]).toMatchObject({ key: "a:b", message: { content: joined } });
  });

  it.each([
    ["a started video tool", [["item.tool.started", { name: "kling_generate" }]], "video"],
    ["a started command on a voice file", [["item.command.started", { command: "run-tts.sh" }]], "audio"],
    ["a tool whose summary names a cover", [["item.tool.started", { inputSummary: "make coverImage" }]], "image"],
    ["an unknown tool", [["item.tool.started", { name: "lookup" }]], "service"],
    [
      "reasoning after a tool",
      [
        ["item.tool.started", { name: "render" }],
        ["reasoning_text", { text: "hm" }],
      ],
      "thinking",
    ],
    [
      "a question waits for the user",
      [
        ["item.tool.started", { name: "render" }],
        ["ask_user", { question: "?" }],
      ],
      null,
    ],
    ["a reply not yet answered", [], "thinking"],
  ] as const)("status of %s", (_case, events, activity) => {
    const messages = [
      older("q", "user", 0, null),
      ...events.map(([type, payload], i) => older(`e${i}`, "tool", i + 1, type, payload)),
    ];
    expect(olderTaskStatus(messages, "old")?.activity ?? null).toBe(activity);
  });

  const controls = (overrides: Partial<OlderTaskControls> = {}): OlderTaskControls => ({
    runningTaskId: "old",
    replyDrafts: {},
    submittingReplyTaskId: null,
    submittingApprovalId: null,
    onReplyDraftChange: vi.fn(),
    onReplyToTask: vi.fn(),
    onResolveApproval: vi.fn(),
    ...overrides,
  });

  it("answers the running task's approval and question from their cards, and only that task's", async () => {
    const task = controls({ replyDrafts: { old: "  " } });
    const messages = [
      older("q", "user", 0, null),
      older("ap", "tool", 1, "approval.requested", { approvalId: "a1", category: "file", action: "delete" }),
      older("ask", "system", 2, "ask_user", { question: "Which one?" }),
      msg("other", "tool", 3, { orchestratorTaskId: "gone", orchestratorEventType: "ask_user" }),
    ];
    const { rerender } = render(<Harness messages={messages} olderTask={task} />);
    await userEvent.click(screen.getByRole("button", { name: "批准" }));
    await userEvent.click(screen.getByRole("button", { name: "拒绝" }));
    expect(task.onResolveApproval).toHaveBeenNthCalledWith(1, { taskId: "old", approvalId: "a1", approved: true });
    expect(task.onResolveApproval).toHaveBeenNthCalledWith(2, { taskId: "old", approvalId: "a1", approved: false });
    // A blank draft cannot be sent; one reply box only, for the running task.
    expect(screen.getAllByRole("textbox", { name: "回复智能体" })).toHaveLength(1);
    expect(screen.getByRole("button", { name: "发送回复" })).toHaveProperty("disabled", true);
    rerender(<Harness messages={messages} olderTask={{ ...task, replyDrafts: { old: "The first" } }} />);
    await userEvent.click(screen.getByRole("button", { name: "发送回复" }));
    expect(task.onReplyToTask).toHaveBeenCalledWith("old", "The first");
    rerender(<Harness messages={messages} olderTask={{ ...task, submittingApprovalId: "a1" }} />);
    expect(screen.getByRole("button", { name: "批准" })).toHaveProperty("disabled", true);
  });

  it("shows an event type without a label of its own by its title alone, never a bare text key", () => {
    const messages = [
      older("q", "user", 0, null),
      older("w", "tool", 1, "item.webSearch.started", {}, "Searching the web"),
    ];
    render(<Harness messages={messages} olderTask={controls()} />);
    const row = screen.getByTestId("activity-row");
    expect(row.textContent).toContain("Searching the web");
    expect(row.textContent).not.toContain("eventCard");
  });

  it("shows a working task's status at the end with its activity folded under it, not in the groups", () => {
    const messages = [
      older("q", "user", 0, null),
      older("t1", "tool", 1, "item.tool.started", { name: "ffmpeg_cut", toolCallId: "c1" }),
      older("part", "assistant", 2, "assistant_text", {}, "Cutting now"),
      older("t2", "tool", 3, "item.tool.started", { name: "seedance_video", toolCallId: "c2" }),
    ];
    render(<Harness messages={messages} olderTask={controls()} />);
    const status = screen.getByTestId("older-task-status");
    expect(status.textContent).toContain("正在生成视频");
    expect(within(status).getAllByTestId("activity-row")).toHaveLength(2);
    expect(screen.queryAllByTestId("activity-group")).toHaveLength(0);
    // The unfinished reply carries no completion time.
    expect(
      screen.getByText("Cutting now").closest("[data-testid=assistant-message]")?.querySelector("[aria-label]"),
    ).toBeNull();
  });
});

describe("activity operations", () => {
  const row = (eventType: string, payload: Record<string, unknown>) =>
    activityRowOf(
      msg(`r${++seq}`, "tool", 0, {
        codexAppServer: true,
        orchestratorEventType: eventType,
        orchestratorEventPayload: payload,
      }),
    )!;

  it.each([
    ["item.command.started", { command: "sed -n 1,20p main.ts" }, "Read"],
    ["item.command.started", { command: "rg TODO src" }, "Search"],
    ["item.command.completed", { command: "rm -rf dist" }, "Delete"],
    ["item.tool.started", { name: "generateImage" }, "Create"],
    ["item.tool.started", { name: "apply_patch" }, "Edit"],
    ["turn.diff.updated", { summary: "2 files" }, "Edit"],
    ["item.command.started", { command: "npm test" }, "Run"],
  ])("%s %j is %s", (eventType, payload, operation) => {
    expect(operationOf(row(eventType, payload))).toBe(operation);
  });

  it("lists a run's operations once per stretch and shimmers until every start has its completion", () => {
    const started = row("item.command.started", { command: "cat a", codexItemId: "x" });
    const search = row("item.command.started", { command: "grep b", codexItemId: "y" });
    const searchDone = row("item.command.completed", { command: "grep b", codexItemId: "y" });
    const read = row("item.command.started", { command: "ls", codexItemId: "z" });
    const run = [started, search, searchDone, read];
    expect(operationsLine(run)).toBe("read & search & read");
    expect(runIsActive(run, run)).toBe(true);
    const done = [row("item.command.completed", { command: "cat a", codexItemId: "x" })];
    const finished = [started, search, searchDone, read, ...done, row("item.command.completed", { codexItemId: "z" })];
    expect(runIsActive(finished, finished)).toBe(false);
  });
});

function Harness({
  messages,
  olderTask,
  reportSelection,
}: {
  messages: ProjectionMessage[];
  olderTask?: OlderTaskControls;
  reportSelection?: ReportSelection;
}) {
  const scroll = useRef<HTMLDivElement>(null);
  return (
    <div ref={scroll} style={{ height: 600, overflow: "auto" }}>
      <ChatTranscript
        messages={messages}
        olderTask={olderTask}
        reportSelection={reportSelection}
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

  it("shows a failed turn's error where its reply would be, and the retries while they run; never a removed queued message", () => {
    const removed = msg("removed", "user", 1, {
      codexAppServer: true,
      codexTaskId: "q",
      codexQueueStatus: "cancelled",
    });
    const retrying = msg("live", "assistant", 2, {
      codexAppServer: true,
      codexTaskId: "t",
      codexStreaming: true,
      codexRetrying: true,
      codexRetryAttempt: 2,
      codexRetryMax: 5,
    });
    const { rerender } = render(<Harness messages={[user("u", 0), removed, retrying]} />);
    expect(screen.queryByText("removed")).toBeNull();
    expect(screen.getByTestId("assistant-message").textContent).toContain("2/5");
    const failed = msg(
      "a",
      "assistant",
      3,
      {
        codexAppServer: true,
        codexTaskId: "t",
        codexTerminalStatus: "failed",
        codexErrorMessage: "unexpected status 500: The gateway failed to answer",
      },
      "",
    );
    rerender(<Harness messages={[user("u", 0), removed, failed]} />);
    expect(screen.getByTestId("assistant-error").textContent).toBe(
      "unexpected status 500: The gateway failed to answer",
    );
    expect(screen.queryByText("removed")).toBeNull();
  });

  // The stored text stays as written; a native refusal is shown in the page's
  // language (alone, or with a cause after it), the agent's own words as they are.
  const CGROUP = "无法为 Codex 创建独立的 cgroup，未启动 Codex";
  it.each([
    ["en", CGROUP, "Could not make a cgroup of its own for Codex, so Codex was not started"],
    ["zh", CGROUP, CGROUP],
    [
      "en",
      `${CGROUP}：Permission denied`,
      "Could not make a cgroup of its own for Codex, so Codex was not started: Permission denied",
    ],
    ["en", "IO 错误: disk full", "I/O error: disk full"],
    // The agent's words that quote a refusal somewhere inside stay as they are.
    ["en", `The build said ${CGROUP}`, `The build said ${CGROUP}`],
    [
      "zh",
      "unexpected status 500: The gateway failed to answer",
      "unexpected status 500: The gateway failed to answer",
    ],
  ])("shows a failed turn's stored error in the page's language (%s): %s", async (language, stored, shown) => {
    await i18next.changeLanguage(language);
    const failed = msg(
      "a",
      "assistant",
      1,
      { codexAppServer: true, codexTaskId: "t", codexTerminalStatus: "failed", codexErrorMessage: stored },
      "",
    );
    render(<Harness messages={[user("u", 0), failed]} />);
    expect(screen.getByTestId("assistant-error").textContent).toBe(shown);
    await i18next.changeLanguage("zh");
  });

  it("shows a user message of 40 lines folded with a show-more button", () => {
    render(
      <Harness messages={[msg("u", "user", 0, {}, Array.from({ length: 40 }, (_, i) => `line ${i}`).join("\n"))]} />,
    );
    expect(screen.getByRole("button", { name: /Show more|展开/ })).toBeTruthy();
  });

  it("puts a check box on each message when choosing messages for a report, one for a finished group and its reply", async () => {
    const onToggle = vi.fn();
    render(
      <Harness
        messages={[user("u", 0), activity("r1", 1, "reasoning_text", { text: "Think" }), reply(5)]}
        reportSelection={{ selectedIds: new Set(["u"]), onToggle }}
      />,
    );
    const boxes = screen.getAllByRole("checkbox", { name: "选择这条消息用于反馈" });
    expect(boxes.map((b) => (b as HTMLInputElement).checked)).toEqual([true, false]);
    const replyRow = boxes[1].parentElement!;
    expect(within(replyRow).getByTestId("activity-group")).toBeTruthy();
    expect(within(replyRow).getByTestId("assistant-message")).toBeTruthy();
    await userEvent.click(boxes[1]);
    expect(onToggle).toHaveBeenCalledWith("reply");
  });

  it("shows attached pictures and videos as tiles and other files as pills that open in the side panel", async () => {
    vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => undefined);
    vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
    const onOpenWorkspaceLink = vi.fn(() => true);
    const attachments = [
      { name: "cover.png", path: "封面/cover.png", thumbnailDataUrl: "data:image/png;base64,AA==" },
      { name: "clip.mp4", path: "视频片段/clip.mp4", previewUrl: "blob:clip" },
      { name: "raw.mov", path: "原视频/raw.mov" },
      { name: "notes.md", path: "剧本/notes.md", externalPath: "/home/u/notes.md" },
      { name: "refs", path: "/home/u/refs", isDirectory: true },
    ];
    render(<MessageAttachments message={msg("u", "user", 0, { attachments })} actions={{ onOpenWorkspaceLink }} />);
    expect(screen.getByRole("button", { name: "image attachment: cover.png" }).querySelector("img")).toBeTruthy();
    const clip = screen.getByRole("button", { name: "video attachment: clip.mp4" });
    expect(within(clip).getByTestId("video-poster-capture").getAttribute("src")).toBe("blob:clip");
    expect(screen.getByRole("button", { name: "video attachment: raw.mov" }).textContent).toBe("无法预览MOV");
    await userEvent.click(screen.getByRole("button", { name: "text attachment: notes.md" }));
    expect(onOpenWorkspaceLink).toHaveBeenCalledWith("/home/u/notes.md");
    expect(screen.getByRole("img", { name: "folder attachment: refs" })).toBeTruthy();
  });
});
