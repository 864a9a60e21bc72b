import { useSyncExternalStore, type InputHTMLAttributes } from "react";
import type { ExternalStore } from "../externalStore";

/**
 * A text input showing the text of a store, and writing to it. Only this field
 * reads the whole text, so a key re-renders it alone: the form around reads
 * what it derives from the text (blank? too long?) through `useStoreSelector`
 * and re-renders only when that changes.
 */
export function StoreInput({
  store,
  ...props
}: { store: ExternalStore<string> } & Omit<InputHTMLAttributes<HTMLInputElement>, "value" | "onChange">) {
  const value = useSyncExternalStore(store.subscribe, store.get);
  return <input {...props} value={value} onChange={(e) => store.set(e.target.value)} />;
}
