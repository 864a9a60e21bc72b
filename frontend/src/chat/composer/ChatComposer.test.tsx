// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { createExternalStore } from "../../shared/externalStore";
import { afterEach, describe, expect, it, vi } from "vitest";
import { usePromptPlaceholder } from "./usePromptPlaceholder";
import "../../locales/i18n";
import type { ChatAttachment } from "../attachments/attachmentKinds";
import { ChatComposer, type ChatComposerProps } from "./ChatComposer";
import type { ComposerText, PromptInlineHint } from "./composerText";

afterEach(cleanup);
// Runs on every render of the composer's frame (not of its text area): a probe of what a key re-renders.
vi.mock("./usePromptPlaceholder", async (original) => {
  const actual = await original<typeof import("./usePromptPlaceholder")>();
  return { usePromptPlaceholder: vi.fn(actual.usePromptPlaceholder) };
});

const attachments: ChatAttachment[] = [
  { name: "first.md", path: "notes/first.md" },
  { name: "final.zip", path: "final.zip" },
  { name: "cover.png", path: "cover.png", previewUrl: "asset://localhost/p/cover.png" },
];
const skill = { name: "picture-book-story-video", path: "skills/pbsv/SKILL.md" };

const composerText = (text: string, hint: PromptInlineHint | null = null) =>
  createExternalStore<ComposerText>({ text, hint });

function Harness({ text: given, ...props }: Partial<ChatComposerProps>) {
  const [text] = useState(() => given ?? composerText(""));
  return (
    <ChatComposer
      text={text}
      onPromptChange={(prompt) => text.set({ text: prompt, hint: null })}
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

  it("closes the list when the page puts a text of its own there", async () => {
    const user = userEvent.setup();
    const text = composerText("");
    render(<Harness text={text} />);
    await user.type(input(), "read @fi");
    expect(options()).toHaveLength(2);
    act(() => text.set({ text: "read @fi and more", hint: null }));
    expect(input().value).toBe("read @fi and more");
    expect(options()).toEqual([]);
  });

  it("leaves arrows to the prompt history when no list is open", async () => {
    const user = userEvent.setup();
    render(<Harness />);
    await user.click(input());
    await user.keyboard("{ArrowUp}");
    expect(input().value).toBe("newest");
  });
});

describe("composer typing", () => {
  it("re-renders the text area alone on a key, and the rest when what it shows changes", async () => {
    const user = userEvent.setup();
    const send = vi.fn();
    render(<Harness onSendPrompt={send} />);
    const send_ = () => screen.getByTestId<HTMLButtonElement>("chat-composer-send");
    await user.type(input(), "M");
    expect(send_().disabled).toBe(false);
    const frames = vi.mocked(usePromptPlaceholder).mock.calls.length;
    await user.type(input(), "ake it wider");
    expect(vi.mocked(usePromptPlaceholder).mock.calls.length).toBe(frames);
    await user.type(input(), " @fi");
    expect(options()).toHaveLength(2);
    await user.clear(input());
    expect(send_().disabled).toBe(true);
  });

  it("grows with the text once a frame, up to 240 px, then scrolls", async () => {
    // jsdom lays nothing out: a line of text is 20 px high, 20 characters wide.
    const height = vi.spyOn(HTMLTextAreaElement.prototype, "scrollHeight", "get").mockImplementation(function (
      this: HTMLTextAreaElement,
    ) {
      return 16 + 20 * Math.max(1, Math.ceil(this.value.length / 20));
    });
    try {
      render(<Harness />);
      const frame = () => act(() => new Promise((done) => requestAnimationFrame(() => done(undefined))));
      const el = input();
      for (const [typed, shown, overflow] of [
        ["a", "84px", "hidden"],
        ["a".repeat(100), "116px", "hidden"],
        ["a".repeat(300), "240px", "auto"],
        ["short", "84px", "hidden"],
      ] as const) {
        fireEvent.change(el, { target: { value: typed } });
        await frame();
        expect([el.style.height, el.style.overflowY]).toEqual([shown, overflow]);
      }
    } finally {
      height.mockRestore();
    }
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
    const props = fixedProps("Make it: ", hint);
    render(<ChatComposer {...props} />);
    expect(screen.getByTestId("chat-composer-inline-hint").textContent).toBe("Make it: say how");
    expect(input().placeholder).toBe("");
    act(() => props.text.set({ text: "Make it: older", hint }));
    expect(screen.queryByTestId("chat-composer-inline-hint")).toBeNull();
  });

  it("flashes for 1.3 s on every new non-zero key", () => {
    vi.useFakeTimers();
    try {
      const composer = () => screen.getByTestId("chat-composer");
      const props = fixedProps("");
      const { rerender } = render(<ChatComposer {...props} attentionPulseKey={0} />);
      expect(composer().className).not.toContain("agent-composer-attention-pulse");
      rerender(<ChatComposer {...props} attentionPulseKey={1} />);
      expect(composer().className).toContain("agent-composer-attention-pulse");
      act(() => vi.advanceTimersByTime(1299));
      expect(composer().className).toContain("agent-composer-attention-pulse");
      act(() => vi.advanceTimersByTime(1));
      expect(composer().className).not.toContain("agent-composer-attention-pulse");
      rerender(<ChatComposer {...props} attentionPulseKey={2} />);
      expect(composer().className).toContain("agent-composer-attention-pulse");
    } finally {
      vi.useRealTimers();
    }
  });
});

const hint = { prefix: "Make it: ", hint: "say how" };

/** A composer whose text the test sets. */
function fixedProps(prompt: string, inlineHint: PromptInlineHint | null = null): ChatComposerProps {
  return {
    text: composerText(prompt, inlineHint),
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
