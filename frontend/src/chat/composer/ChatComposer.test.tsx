// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import "../../locales/i18n";
import type { ChatAttachment } from "../attachments/attachmentKinds";
import { ChatComposer, type ChatComposerProps } from "./ChatComposer";

afterEach(cleanup);

const attachments: ChatAttachment[] = [
  { name: "first.md", path: "notes/first.md" },
  { name: "final.zip", path: "final.zip" },
  { name: "cover.png", path: "cover.png", previewUrl: "asset://localhost/p/cover.png" },
];
const skill = { name: "picture-book-story-video", path: "skills/pbsv/SKILL.md" };

function Harness(props: Partial<ChatComposerProps>) {
  const [prompt, setPrompt] = useState("");
  return (
    <ChatComposer
      prompt={prompt}
      onPromptChange={setPrompt}
      attachments={attachments}
      queuedDrafts={[]}
      promptHistory={["older", "newest"]}
      promptHistoryScopeKey="c1"
      isSending={false}
      isSubmitting={false}
      promptPlaceholderOptions={["Write"]}
      onSendPrompt={() => undefined}
      onCancelRunningTask={() => undefined}
      onEditQueuedDraft={() => undefined}
      onRemoveQueuedDraft={() => undefined}
      onResumeQueuedDraft={() => undefined}
      {...props}
    />
  );
}

const input = () => screen.getByTestId<HTMLTextAreaElement>("chat-composer-input");
const options = () => screen.queryAllByRole("option").map((o) => o.textContent);

describe("composer suggestions", () => {
  it("offers mentions, moves the highlight with wrapping and inserts the highlighted one", async () => {
    const user = userEvent.setup();
    const send = vi.fn();
    render(<Harness onSendPrompt={send} />);
    await user.type(input(), "read @fi");
    expect(options()).toEqual(["@file1first.md文件", "@file2final.zip文件"]);
    await user.keyboard("{ArrowUp}");
    expect(screen.getAllByRole("option")[1].getAttribute("aria-selected")).toBe("true");
    await user.keyboard("{ArrowDown}{Enter}");
    expect(input().value).toBe("read @file1 ");
    expect(input().selectionStart).toBe(12);
    expect(options()).toEqual([]);
    expect(send).not.toHaveBeenCalled(); // that Enter chose, it did not send
  });

  it("closes on Escape until the token changes, and Tab inserts the first", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.type(input(), "@co");
    expect(options()).toHaveLength(1);
    await user.keyboard("{Escape}");
    expect(options()).toEqual([]);
    await user.type(input(), "v");
    expect(options()).toHaveLength(1);
    await user.keyboard("{Tab}");
    expect(input().value).toBe("@image1 ");
  });

  it("sends the chosen skill while the text still names it", async () => {
    const user = userEvent.setup();
    const send = vi.fn();
    render(<Harness onSendPrompt={send} skillSuggestions={[skill]} selectedProjectTypeId="mirevak_studio" />);
    await user.type(input(), "#pic");
    await user.click(screen.getByRole("option"));
    await user.type(input(), "a bear{Enter}");
    expect(send).toHaveBeenLastCalledWith([skill]);
    await user.clear(input());
    await user.type(input(), "no skill{Enter}");
    expect(send).toHaveBeenLastCalledWith([]);
  });

  it("leaves arrows to the prompt history when no list is open", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(input());
    await user.keyboard("{ArrowUp}");
    expect(input().value).toBe("newest");
  });
});

describe("composer attachments", () => {
  it("shows pictures as tiles and other files as pills, and hands pasted files to the page", async () => {
    const paste = vi.fn();
    render(<Harness onPaste={paste} />);
    expect(screen.getAllByTestId("composer-attachment").map((chip) => chip.dataset.kind)).toEqual([
      "text",
      "file",
      "image",
    ]);
    expect(screen.getByRole("img", { name: "cover.png" }).getAttribute("src")).toBe("asset://localhost/p/cover.png");
    const user = userEvent.setup();
    await user.click(input());
    await user.paste("plain words");
    expect(paste).toHaveBeenCalled();
  });
});

describe("composer attention", () => {
  it("shows the hint after its prefix only while the text is that prefix", () => {
    const { rerender } = render(<ChatComposer {...fixedProps("Make it: ")} promptInlineHint={hint} />);
    expect(screen.getByTestId("chat-composer-inline-hint").textContent).toBe("Make it: say how");
    expect(input().placeholder).toBe("");
    rerender(<ChatComposer {...fixedProps("Make it: older")} promptInlineHint={hint} />);
    expect(screen.queryByTestId("chat-composer-inline-hint")).toBeNull();
  });

  it("flashes for 1.3 s on every new non-zero key", () => {
    vi.useFakeTimers();
    try {
      const composer = () => screen.getByTestId("chat-composer");
      const { rerender } = render(<ChatComposer {...fixedProps("")} attentionPulseKey={0} />);
      expect(composer().className).not.toContain("agent-composer-attention-pulse");
      rerender(<ChatComposer {...fixedProps("")} attentionPulseKey={1} />);
      expect(composer().className).toContain("agent-composer-attention-pulse");
      act(() => vi.advanceTimersByTime(1299));
      expect(composer().className).toContain("agent-composer-attention-pulse");
      act(() => vi.advanceTimersByTime(1));
      expect(composer().className).not.toContain("agent-composer-attention-pulse");
      rerender(<ChatComposer {...fixedProps("")} attentionPulseKey={2} />);
      expect(composer().className).toContain("agent-composer-attention-pulse");
    } finally {
      vi.useRealTimers();
    }
  });
});

const hint = { prefix: "Make it: ", hint: "say how" };

/** A composer whose text the test sets. */
function fixedProps(prompt: string): ChatComposerProps {
  return {
    prompt,
    onPromptChange: () => undefined,
    attachments: [],
    queuedDrafts: [],
    promptHistory: [],
    promptHistoryScopeKey: null,
    isSending: false,
    isSubmitting: false,
    onSendPrompt: () => undefined,
    onCancelRunningTask: () => undefined,
    onEditQueuedDraft: () => undefined,
    onRemoveQueuedDraft: () => undefined,
    onResumeQueuedDraft: () => undefined,
  };
}
