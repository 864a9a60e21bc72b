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

export function createBridge(transport: Transport): Bridge {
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
    const id = nextId++;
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
