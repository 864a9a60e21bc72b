// How the chat treats a finished turn it cannot read back yet, and a queued
// message the native side reports as already started.
import { saysRefusal } from "../bridge";

export const REFRESH_ATTEMPTS = 6;
const REFRESH_LATE_RETRY_MS = 30_000;

/** The native side refuses to edit or remove a queued message whose turn has started. */
export const isAlreadyStartedError = (text: string) => saysRefusal(text, "pendingNotEditable");

/** The wait before the next try to read a finished turn's stored messages, after `failures` failed tries. */
export const refreshDelay = (failures: number) =>
  failures >= REFRESH_ATTEMPTS ? REFRESH_LATE_RETRY_MS : Math.min(500 * 2 ** (failures - 1), 8000);

/** A queued message could not be edited or removed because its turn has started; `cause` is the native error. */
export class QueuedMessageStartedError extends Error {
  constructor(cause: unknown) {
    super(cause instanceof Error ? cause.message : String(cause), { cause });
    this.name = "QueuedMessageStartedError";
  }
}
