// @vitest-environment jsdom
import { act, renderHook } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import type { ConversationPersistence } from "../../chat/useConversationPersistence";
import { useComposerDraft } from "./useComposerDraft";
import type { ConversationSelection } from "./useConversationSelection";

const scope = { projectId: "p1", conversationId: "c1" };

function renderDraft() {
  const schedule = vi.fn();
  const persistence = { draftWriter: { schedule }, loadDraft: vi.fn() } as unknown as ConversationPersistence;
  let renders = 0;
  const hook = renderHook(() => {
    renders += 1;
    return useComposerDraft(persistence, { draftScope: scope } as ConversationSelection, () => {});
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
    expect(schedule).toHaveBeenLastCalledWith(scope, "Daily");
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
