// The composer's text lives in a store outside React: the text area reads all
// of it, the rest of the composer (and the page) only what it derives from it,
// so a key re-renders the text area alone.
import type { ExternalStore } from "../../shared/externalStore";

/** Ghost text shown after `prefix` while the prompt is exactly that prefix. */
export interface PromptInlineHint {
  prefix: string;
  hint: string;
}

/** What the composer shows: the text, and ghost text after it while the text is the hint's prefix. */
export interface ComposerText {
  text: string;
  hint: PromptInlineHint | null;
}

export type ComposerTextStore = ExternalStore<ComposerText>;

/** The caret as measured in a text; -1 while there is none (a selection, or a text the page put there). */
export interface ComposerCaret {
  text: string;
  at: number;
}

export const shownHint = ({ text, hint }: ComposerText) => (hint?.hint && text === hint.prefix ? hint : null);
export const hasText = ({ text }: ComposerText) => text.trim() !== "";
