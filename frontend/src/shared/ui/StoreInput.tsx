import { useLayoutEffect, useRef, type InputHTMLAttributes, type RefObject } from "react";
import type { ExternalStore } from "../externalStore";

/**
 * Keeps a text field showing a store's text without React rendering it on a
 * key: the field writes the store as the user types (its change handler), and
 * a text the store gets from elsewhere is written into the field. Only
 * `shown` (called after each text the store holds, the user's or another's)
 * and what reads the store through selectors run on a key, so a key costs
 * about what it costs in a bare field. A text equal to the field's is never
 * written back, which leaves the caret and an IME composition alone.
 */
export function useFieldShowsStore(
  field: RefObject<HTMLInputElement | HTMLTextAreaElement | null>,
  subscribe: (listener: () => void) => () => void,
  read: () => string,
  shown?: (text: string) => void,
) {
  useLayoutEffect(() => {
    const show = () => {
      const el = field.current;
      if (!el) return;
      const text = read();
      if (el.value !== text) el.value = text;
      shown?.(text);
    };
    show();
    return subscribe(show);
  }, [field, subscribe, read, shown]);
}

/**
 * A text input showing the text of a store, and writing to it. Only the field
 * reads the whole text: the form around reads what it derives from it (blank?
 * too long?) through `useStoreSelector`, and re-renders only when that changes.
 */
export function StoreInput({
  store,
  ...props
}: { store: ExternalStore<string> } & Omit<
  InputHTMLAttributes<HTMLInputElement>,
  "value" | "defaultValue" | "onChange"
>) {
  const input = useRef<HTMLInputElement>(null);
  useFieldShowsStore(input, store.subscribe, store.get);
  return <input {...props} ref={input} defaultValue={store.get()} onChange={(e) => store.set(e.target.value)} />;
}
