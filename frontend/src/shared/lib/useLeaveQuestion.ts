import { useCallback, useEffect, useRef, useState } from "react";
import { holdUnsavedEdit, type LeaveReason } from "./unsavedEdits";

/** The question shown about an unsaved edit: why the page would drop it. */
export interface LeaveQuestion {
  reason: LeaveReason;
  answer(go: boolean): void;
}

/**
 * An editor's place in the page-wide register of unsaved edits: while
 * `dirty`, every way out that would drop the edit asks here first. The
 * editor shows `question` (save, discard or keep editing) and settles it;
 * a question left open when the editor goes away, or replaced by a later
 * one, is answered "stay".
 */
export function useLeaveQuestion(dirty: boolean) {
  const [question, setQuestion] = useState<LeaveQuestion | null>(null);
  const shown = useRef<LeaveQuestion | null>(null);
  const dirtyNow = useRef(dirty);
  dirtyNow.current = dirty;

  const settle = useCallback((go: boolean) => {
    const taken = shown.current;
    shown.current = null;
    setQuestion(null);
    taken?.answer(go);
  }, []);
  const ask = useCallback(
    (reason: LeaveReason) => {
      if (!dirtyNow.current) return Promise.resolve(true);
      settle(false);
      return new Promise<boolean>((answer) => {
        shown.current = { reason, answer };
        setQuestion(shown.current);
      });
    },
    [settle],
  );
  useEffect(() => (dirty ? holdUnsavedEdit(ask) : undefined), [dirty, ask]);
  useEffect(() => () => settle(false), [settle]);
  return { question, settle };
}
