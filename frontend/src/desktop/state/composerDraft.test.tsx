// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { useState } from "react";
import { toast } from "sonner";
import { beforeEach, describe, expect, it, vi } from "vitest";
import "../../locales/i18n";
import type { ChatAttachment } from "../../chat/attachments/attachmentKinds";
import type { ConversationPersistence } from "../../chat/useConversationPersistence";
import { useComposerDraft } from "./useComposerDraft";
import { useConversationSelection, type ConversationSelection } from "./useConversationSelection";

vi.mock("sonner", () => ({ toast: Object.assign(vi.fn(), { dismiss: vi.fn(), error: vi.fn() }) }));

const picture = { kind: "image", name: "a.png", path: "/p/a.png", label: "@a.png" } as ChatAttachment;

/** The composer over a real selection; every draft load waits until the test answers it. */
function renderComposer() {
  const loads: Array<{ conversationId: string | null; answer(text: string): Promise<void> }> = [];
  // Texts the page wrote for a conversation whose saves may still be on their way.
  const pending = new Map<string | null, string>();
  const schedule = vi.fn((scope: { conversationId: string | null }, text: string) =>
    pending.set(scope.conversationId, text),
  );
  const persistence = {
    draftWriter: {
      schedule,
      saveNow: async (scope: { conversationId: string | null }, text: string) => schedule(scope, text),
      latest: (scope: { conversationId: string | null }) => pending.get(scope.conversationId),
    },
    loadDraft: (_projectId: string, conversationId: string | null) =>
      new Promise<string>((resolve) => {
        loads.push({ conversationId, answer: (text) => act(async () => resolve(text)) });
      }),
  } as unknown as ConversationPersistence;
  const hook = renderHook(() => {
    const selection = useConversationSelection();
    const [attachments, setAttachments] = useState<ChatAttachment[]>([]);
    const composer = useComposerDraft(persistence, selection, { attachments, setAttachments });
    return { selection, composer, attachments, setAttachments };
  });
  const open = (conversationId: string | null) =>
    act(() => {
      hook.result.current.selection.setProject("p1");
      hook.result.current.selection.setSelectedConversationId(conversationId);
      void hook.result.current.composer.loadDraftInto("p1", conversationId);
    });
  return { ...hook, loads, schedule, open, pending };
}

/** The notice's undo, as the user presses it. */
const pressUndo = () => {
  const options = vi.mocked(toast).mock.calls.at(-1)?.[1] as unknown as { action: { onClick(): void } };
  act(() => options.action.onClick());
};

beforeEach(() => vi.clearAllMocks());

describe("a stored draft that answers late", () => {
  it.each([
    ["another conversation was opened and loaded meanwhile", ["A", "B"], [1, 0], "B's draft"],
    ["another conversation was opened with the composer kept", ["A", "=B"], [0], ""],
    ["a newer load of the same conversation answered first", ["A", "A"], [1, 0], "A's draft 2"],
    ["its conversation is still open", ["A"], [0], "A's draft"],
  ])("fills the composer only as the newest load of the open conversation: %s", async (_, steps, order, shown) => {
    const view = renderComposer();
    // "=B" opens B as a conversation opened with the composer kept does: no draft load of its own.
    for (const step of steps)
      if (step.startsWith("=")) act(() => view.result.current.selection.setSelectedConversationId(step.slice(1)));
      else view.open(step);
    const texts = view.loads.map(
      (load, i) => `${load.conversationId}'s draft${steps[0] === steps[1] ? ` ${i + 1}` : ""}`,
    );
    for (const i of order) await view.loads[i].answer(texts[i]);
    expect(view.result.current.composer.prompt).toBe(shown);
  });

  it("gives way to a text the page wrote for the conversation and may not have saved yet", async () => {
    const view = renderComposer();
    view.pending.set("A", "Typed on while its message went out");
    view.open("A");
    await view.loads[0].answer("Stored before");
    expect(view.result.current.composer.prompt).toBe("Typed on while its message went out");
  });

  it("never replaces what the user typed while it was on its way", async () => {
    const view = renderComposer();
    view.open("A");
    act(() => view.result.current.composer.onPromptChange("Typed first"));
    await view.loads[0].answer("Stored");
    expect(view.result.current.composer.prompt).toBe("Typed first");
  });
});

describe("a text the page puts in the composer", () => {
  it("goes into an empty composer without a notice, as its draft", () => {
    const view = renderComposer();
    view.open("A");
    act(() => view.result.current.composer.offer("Generate the storyboards"));
    expect(view.result.current.composer.prompt).toBe("Generate the storyboards");
    expect(view.pending.get("A")).toBe("Generate the storyboards");
    expect(toast).not.toHaveBeenCalled();
  });

  // Whatever instructions come, in whatever order, the user's text stays the draft and the undo gives it back.
  const I1 = "Generate the storyboards";
  const I2 = "Merge EP01";
  it.each([
    ["one instruction", [I1]],
    ["the same instruction twice", [I1, I1]],
    ["two instructions", [I1, I2]],
    ["a hint, then instructions back and forth", ["", I1, I2, I1]],
  ])("over typed text keeps it apart: %s", async (_, instructions) => {
    const view = renderComposer();
    view.open("A");
    await view.loads[0].answer("");
    act(() => view.result.current.composer.onPromptChange("My own words"));
    for (const text of instructions) act(() => view.result.current.composer.offer(text));
    expect(view.result.current.composer.prompt).toBe(instructions.at(-1));
    expect(view.pending.get("A")).toBe("My own words");
    // Each replaced the typed text, as its notice says.
    expect(toast).toHaveBeenCalledTimes(instructions.length);
    pressUndo();
    expect(view.result.current.composer.prompt).toBe("My own words");
    expect(view.pending.get("A")).toBe("My own words");
    // No notice offers the instruction back.
    expect(toast).toHaveBeenCalledTimes(instructions.length);
    // Moving away and back shows the typed text.
    act(() => view.result.current.composer.offer(I2));
    view.open("B");
    view.open("A");
    await view.loads.at(-1)!.answer("My own words");
    expect(view.result.current.composer.prompt).toBe("My own words");
  });

  it("gives the user's text back once the instruction shown is sent, and is theirs once they type in it", () => {
    const view = renderComposer();
    view.open("A");
    act(() => view.result.current.composer.onPromptChange("My own words"));
    act(() => view.result.current.composer.offer("Generate"));
    act(() => view.result.current.composer.takeOut("Generate", { projectId: "p1", conversationId: "A" }));
    expect(view.result.current.composer.prompt).toBe("My own words");
    expect(view.pending.get("A")).toBe("My own words");
    act(() => view.result.current.composer.offer("Generate"));
    act(() => view.result.current.composer.onPromptChange("Generate, and more"));
    expect(view.pending.get("A")).toBe("Generate, and more");
  });

  it("stored as the draft of an empty composer, shows as an instruction again when its conversation reopens", async () => {
    const view = renderComposer();
    view.open("A");
    await view.loads[0].answer("");
    act(() => view.result.current.composer.offer("Generate"));
    view.open("B");
    view.open("A");
    await view.loads.at(-1)!.answer("Generate");
    act(() => view.result.current.composer.offer("Merge EP01"));
    // No text of the user's was there: nothing to undo, and the newer instruction is the draft.
    expect(toast).not.toHaveBeenCalled();
    expect(view.pending.get("A")).toBe("Merge EP01");
  });

  it("leaves a queued message under edit in the queue, and the undo takes the edit up again", () => {
    const view = renderComposer();
    view.open("A");
    const queued = { id: "q1", clientRequestId: "req-1", content: "Queued", attachments: [picture] };
    act(() => view.result.current.composer.editQueued("A", { ...queued, createdAt: 1, status: "queued" }));
    act(() => view.result.current.composer.onPromptChange("Queued, edited"));
    act(() => view.result.current.composer.offer("Regenerate the picture"));
    expect(view.result.current.composer.editingQueuedIn("A")).toBeNull();
    expect(view.result.current.attachments).toEqual([]);
    pressUndo();
    expect(view.result.current.composer.prompt).toBe("Queued, edited");
    expect(view.result.current.composer.editingQueuedIn("A")).toBe("req-1");
    expect(view.result.current.attachments).toEqual([picture]);
  });

  it("withdraws the undo once another conversation is open", () => {
    const view = renderComposer();
    view.open("A");
    act(() => view.result.current.composer.onPromptChange("My own words"));
    act(() => view.result.current.composer.offer("Generate"));
    view.open("B");
    expect(toast.dismiss).toHaveBeenCalled();
    pressUndo();
    expect(view.result.current.composer.prompt).toBe("Generate");
  });
});

const typingScope = { projectId: "p1", conversationId: "c1" };

/** The composer alone, counting the renders of the page that holds it. */
function renderDraft() {
  const schedule = vi.fn();
  const persistence = {
    draftWriter: { schedule, saveNow: async () => undefined },
    loadDraft: vi.fn(),
  } as unknown as ConversationPersistence;
  let renders = 0;
  const hook = renderHook(() => {
    renders += 1;
    return useComposerDraft(
      persistence,
      { draftScope: typingScope, openScope: () => typingScope } as unknown as ConversationSelection,
      {
        attachments: [],
        setAttachments: () => {},
      },
    );
  });
  return { hook, schedule, renders: () => renders };
}

describe("the composer's text", () => {
  it("takes keys without re-rendering the page that holds it, and saves each as the draft", () => {
    const { hook, schedule, renders } = renderDraft();
    const before = renders();
    const shown: string[] = [];
    const stop = hook.result.current.text.subscribe(() => shown.push(hook.result.current.text.get().text));
    act(() => {
      for (const text of ["D", "Da", "Dai", "Dail", "Daily"]) hook.result.current.onPromptChange(text);
    });
    stop();
    expect(renders()).toBe(before);
    expect(shown).toEqual(["D", "Da", "Dai", "Dail", "Daily"]);
    expect(hook.result.current.prompt).toBe("Daily");
    expect(schedule).toHaveBeenLastCalledWith(typingScope, "Daily");
  });

  it("keeps an offered hint while the text is its prefix, and drops it at the first other key", () => {
    const { hook } = renderDraft();
    act(() => hook.result.current.offer("Change ", { prefix: "Change ", hint: "the harbour" }));
    expect(hook.result.current.text.get().hint?.hint).toBe("the harbour");
    act(() => hook.result.current.onPromptChange("Change "));
    expect(hook.result.current.text.get().hint?.hint).toBe("the harbour");
    act(() => hook.result.current.onPromptChange("Change t"));
    expect(hook.result.current.text.get()).toEqual({ text: "Change t", hint: null });
  });

  it("clears a shown send error at the next key, re-rendering the page once for it", () => {
    const { hook, renders } = renderDraft();
    act(() => hook.result.current.setSendError({ projectId: "p1", conversationId: "c1", error: "down" }));
    const before = renders();
    act(() => hook.result.current.onPromptChange("a"));
    act(() => hook.result.current.onPromptChange("ab"));
    expect(hook.result.current.sendError).toBeNull();
    expect(renders()).toBe(before + 1);
  });
});
