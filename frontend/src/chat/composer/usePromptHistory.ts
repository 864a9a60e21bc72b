import { useEffect, useRef, type KeyboardEvent } from "react";

/**
 * Arrow Up recalls earlier prompts of the conversation (from the caret's first
 * line, or while browsing), Arrow Down walks back and past the newest restores
 * what was typed. Any edit or a change of conversation ends browsing.
 */
export function usePromptHistory(
  history: string[],
  scopeKey: string | null,
  /** The text as it is now, read when a key comes. */
  readPrompt: () => string,
  setPrompt: (text: string) => void,
) {
  const browsing = useRef<{ index: number; saved: string } | null>(null);
  useEffect(() => {
    browsing.current = null;
  }, [history, scopeKey]);

  return {
    onEdit() {
      browsing.current = null;
    },
    /** True when the key was taken. */
    onKeyDown(event: KeyboardEvent<HTMLTextAreaElement>): boolean {
      if (event.key !== "ArrowUp" && event.key !== "ArrowDown") return false;
      const el = event.currentTarget;
      const state = browsing.current;
      const prompt = readPrompt();
      if (event.key === "ArrowUp") {
        if (history.length === 0) return false;
        const atFirstLine = el.selectionStart === el.selectionEnd && !prompt.slice(0, el.selectionStart).includes("\n");
        if (!state && !atFirstLine) return false;
        event.preventDefault();
        const next = state ? Math.max(0, state.index - 1) : history.length - 1;
        browsing.current = { index: next, saved: state?.saved ?? prompt };
        setPrompt(history[next]);
        return true;
      }
      if (!state) return false;
      event.preventDefault();
      if (state.index + 1 >= history.length) {
        browsing.current = null;
        setPrompt(state.saved);
      } else {
        browsing.current = { ...state, index: state.index + 1 };
        setPrompt(history[state.index + 1]);
      }
      return true;
    },
  };
}
