import type { Transport } from "./transport";
import { isWireEvent, type RequestId, type WireMessage } from "./wire";

/** What a listener receives: the event's name and its JSON payload. */
export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
}

export type EventHandler<T = unknown> = (event: BridgeEvent<T>) => void;
export type UnlistenFn = () => void;

export interface Bridge {
  /** Calls a native command; rejects with the native failure text. */
  invoke<T = unknown>(cmd: string, args?: Record<string, unknown>): Promise<T>;
  /** Subscribes to an event from any window or the native side. */
  listen<T = unknown>(event: string, handler: EventHandler<T>): Promise<UnlistenFn>;
  /** Broadcasts an event to every window, this one included. */
  emit(event: string, payload?: unknown): Promise<void>;
}

export const EMIT_COMMAND = "plugin:event|emit";

interface Pending {
  resolve(value: unknown): void;
  reject(reason: unknown): void;
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/**
 * The refusal of a call whose arguments hold a lone UTF-16 surrogate (text
 * cut in the middle of a character, or typed with a broken input method).
 * JSON.stringify writes it as an escape that no UTF-8 reader accepts, so the
 * host could only refuse the request; it is refused here at once instead.
 */
export const ILL_FORMED_TEXT_TEXT = "The request holds text that is not valid Unicode";

// With the "u" flag a paired surrogate is one character, so only a lone one matches.
const LONE_SURROGATE = /[\uD800-\uDFFF]/u;
// Deeper than any real argument; JSON.stringify reports a cycle on its own.
const MAX_CHECKED_DEPTH = 64;

function holdsIllFormedText(value: unknown, depth = 0): boolean {
  if (typeof value === "string") return LONE_SURROGATE.test(value);
  if (typeof value !== "object" || value === null || depth > MAX_CHECKED_DEPTH) return false;
  const items = Array.isArray(value) ? value : Object.entries(value).flat();
  return items.some((item) => holdsIllFormedText(item, depth + 1));
}

export function createBridge(transport: Transport): Bridge {
  // Ids carry a token of this document: the host answers whatever document
  // shows now, and an answer to a call made before a reload must never settle
  // the call of the same number made after it.
  const documentToken = Math.random().toString(36).slice(2, 10);
  let nextId = 1;
  const pending = new Map<RequestId, Pending>();
  const listeners = new Map<string, Set<EventHandler>>();

  function deliverEvent(name: string, payload: unknown): void {
    const handlers = listeners.get(name);
    if (!handlers) return;
    // A copy, so a handler that unlistens does not disturb this delivery.
    for (const handler of [...handlers]) {
      try {
        handler({ event: name, payload });
      } catch (error) {
        console.error(`[bridge] Listener of "${name}" failed`, error);
      }
    }
  }

  function receive(message: WireMessage): void {
    if (isWireEvent(message)) {
      deliverEvent(message.event, message.payload);
      return;
    }
    const call = pending.get(message.id);
    if (!call) {
      console.debug("[bridge] Answer for an unknown call", message.id);
      return;
    }
    pending.delete(message.id);
    if ("error" in message) call.reject(message.error);
    else call.resolve(message.ok);
  }

  transport.connect(receive);

  function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
    const id = `${documentToken}-${nextId++}`;
    if (holdsIllFormedText(args)) return Promise.reject(ILL_FORMED_TEXT_TEXT);
    return new Promise<T>((resolve, reject) => {
      pending.set(id, { resolve: resolve as (value: unknown) => void, reject });
      try {
        transport.send({ id, cmd, args: args ?? {} });
      } catch (error) {
        pending.delete(id);
        reject(failureText(error));
      }
    });
  }

  function listen<T>(event: string, handler: EventHandler<T>): Promise<UnlistenFn> {
    let handlers = listeners.get(event);
    if (!handlers) {
      handlers = new Set();
      listeners.set(event, handlers);
    }
    // Wrapped so the same function listened twice counts as two subscriptions.
    const entry: EventHandler = (e) => handler(e as BridgeEvent<T>);
    handlers.add(entry);
    const unlisten = () => {
      const current = listeners.get(event);
      if (!current) return;
      current.delete(entry);
      if (current.size === 0) listeners.delete(event);
    };
    return Promise.resolve(unlisten);
  }

  async function emit(event: string, payload?: unknown): Promise<void> {
    await invoke(EMIT_COMMAND, { event, payload: payload ?? null });
  }

  return { invoke, listen, emit };
}
