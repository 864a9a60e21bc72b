import type { EventHandler, UnlistenFn } from "./bridge";
import type { CommandArgList, CommandName, CommandResult } from "./commandTypes";
import { getBridge } from "./defaultBridge";

/**
 * The page's one entry for native commands; no arguments are sent as `{}`.
 * Names and argument keys are checked against the native command tables.
 */
export function invokeCommand<K extends CommandName>(cmd: K, ...args: CommandArgList<K>): Promise<CommandResult<K>> {
  return getBridge().invoke<CommandResult<K>>(cmd, (args[0] as Record<string, unknown> | undefined) ?? {});
}

/** An untyped call, for the bridge's own plumbing (language sync, logger). */
export function invokeUntyped(cmd: string, args?: Record<string, unknown>): Promise<unknown> {
  return getBridge().invoke(cmd, args ?? {});
}

/** Subscribes to an event from any window; resolves to the unsubscribe function. */
export function listenEvent<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
  return getBridge().listen<T>(event, handler);
}

/** Broadcasts an event to every window of the application, this one included. */
export function emitEvent(event: string, payload?: unknown): Promise<void> {
  return getBridge().emit(event, payload);
}

/**
 * The text of a failure. Without a fallback: an error's message, or any other
 * value as text. With a fallback: only an error's message or a text counts,
 * trimmed; the fallback stands in for an empty result.
 */
export function errorMessageOf(failure: unknown, fallback?: string): string {
  if (fallback === undefined) {
    return failure instanceof Error ? failure.message : String(failure);
  }
  let text = "";
  if (failure instanceof Error) text = failure.message;
  else if (typeof failure === "string") text = failure;
  text = text.trim();
  return text === "" ? fallback : text;
}

/** Whether a failure says that the native side has no such command. */
export function isCommandMissing(failure: unknown, cmd: string): boolean {
  const text = errorMessageOf(failure).toLowerCase();
  return text.includes(cmd.toLowerCase()) && text.includes("not found");
}

export const INVALID_URL_TEXT = "Invalid URL";

/** Opens a web address in the user's browser; only http and https are allowed. */
export async function openExternal(url: string): Promise<void> {
  let scheme: string;
  try {
    scheme = new URL(url).protocol.toLowerCase().replace(/:$/, "");
  } catch {
    throw new Error(INVALID_URL_TEXT);
  }
  if (scheme !== "http" && scheme !== "https") throw new Error(INVALID_URL_TEXT);
  await invokeCommand("open_external", { url });
}
