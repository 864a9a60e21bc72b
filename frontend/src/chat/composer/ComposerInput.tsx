import {
  memo,
  useCallback,
  useEffect,
  useRef,
  useState,
  type ClipboardEvent,
  type KeyboardEvent,
  type RefObject,
  type SyntheticEvent,
} from "react";
import type { ExternalStore } from "../../shared/externalStore";
import { useFieldShowsStore } from "../../shared/ui/StoreInput";
import type { ComposerCaret, ComposerTextStore } from "./composerText";

const MIN_HEIGHT = 84;
const MAX_HEIGHT = 240;

/**
 * The composer's text area: the one part of the composer that reads the whole
 * text, which it shows without re-rendering on a key. It records the caret for
 * the suggestions, and grows with its text.
 */
export const ComposerInput = memo(function ComposerInput({
  text,
  caret,
  pendingCaret,
  placeholder,
  onEdit,
  onPromptChange,
  onBlur,
  onKeyDown,
  onPaste,
}: {
  text: ComposerTextStore;
  caret: ExternalStore<ComposerCaret>;
  /** Where to put the caret once a text the composer made is shown. */
  pendingCaret: RefObject<number | null>;
  placeholder: string | undefined;
  onEdit(): void;
  onPromptChange(text: string): void;
  onBlur?(): void;
  onKeyDown(event: KeyboardEvent<HTMLTextAreaElement>): void;
  onPaste?(event: ClipboardEvent<HTMLTextAreaElement>): void;
}) {
  const textarea = useRef<HTMLTextAreaElement>(null);
  const fitHeight = useAutoHeight(textarea);
  const read = useCallback(() => text.get().text, [text]);
  const shown = useCallback(
    (prompt: string) => {
      const el = textarea.current;
      if (pendingCaret.current !== null && el) {
        el.setSelectionRange(pendingCaret.current, pendingCaret.current);
        pendingCaret.current = null;
      }
      // A text the page put here has no caret until the user moves it.
      if (caret.get().text !== prompt) caret.set({ text: prompt, at: -1 });
      fitHeight(prompt);
    },
    [caret, pendingCaret, fitHeight],
  );
  useFieldShowsStore(textarea, text.subscribe, read, shown);

  const trackCaret = (event: SyntheticEvent<HTMLTextAreaElement>) => {
    const el = event.currentTarget;
    const at = el.selectionStart === el.selectionEnd ? el.selectionStart : -1;
    const known = caret.get();
    if (at !== known.at || el.value !== known.text) caret.set({ text: el.value, at });
  };

  return (
    <textarea
      ref={textarea}
      className="relative max-h-60 min-h-[84px] resize-none bg-transparent p-2 outline-none"
      placeholder={placeholder}
      defaultValue={read()}
      onChange={(e) => {
        onEdit();
        trackCaret(e);
        onPromptChange(e.target.value);
      }}
      onSelect={trackCaret}
      onBlur={onBlur}
      onKeyDown={onKeyDown}
      onPaste={onPaste}
      data-testid="chat-composer-input"
    />
  );
});

/**
 * The text area grows with its text, measured once a frame however many keys
 * came in it (reading the height lays the page out): a text that only grew
 * needs one read, a shorter one resets the height first to find it.
 */
function useAutoHeight(textarea: RefObject<HTMLTextAreaElement | null>) {
  const [sizer] = useState(() => {
    let measured: string | null = null;
    let shown = "";
    let frame = 0;
    const fit = () => {
      frame = 0;
      const el = textarea.current;
      if (!el || shown === measured) return;
      if (measured === null || shown.length < measured.length || !shown.startsWith(measured)) el.style.height = "auto";
      measured = shown;
      const height = `${Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, el.scrollHeight))}px`;
      if (el.style.height !== height) el.style.height = height;
      const overflow = el.scrollHeight > MAX_HEIGHT ? "auto" : "hidden";
      if (el.style.overflowY !== overflow) el.style.overflowY = overflow;
    };
    return {
      fit(text: string) {
        shown = text;
        if (!frame) frame = requestAnimationFrame(fit);
      },
      stop() {
        cancelAnimationFrame(frame);
        frame = 0;
      },
    };
  });
  useEffect(() => sizer.stop, [sizer]);
  return sizer.fit;
}
