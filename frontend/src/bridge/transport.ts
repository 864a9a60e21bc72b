import { parseWireMessage, type WireMessage, type WireRequest } from "./wire";

/**
 * The channel to the native side. A host provides one of two forms:
 *
 * 1. An object at `window.__MIREVAK_TRANSPORT__` implementing `Transport`
 *    (a test harness relaying to the headless process does this).
 * 2. A WebKit script message handler named "ipc": the page posts each request
 *    as JSON text with `window.webkit.messageHandlers.ipc.postMessage(json)`,
 *    and the host delivers answers and events by evaluating
 *    `window.__mirevakDispatch(message)`, where message is the object or its
 *    JSON text: `{"id":…,"ok":…}`, `{"id":…,"error":"…"}` or
 *    `{"event":"…","payload":…}`.
 *
 * The host delivers every event to every window; the page keeps its own list
 * of listeners. The window label of a request is the host's knowledge, never
 * part of the message.
 */
export interface Transport {
  send(request: WireRequest): void;
  /** Installs the one receiver of answers and events. */
  connect(receive: (message: WireMessage) => void): void;
  /**
   * The address under which the host serves a local file that the native side
   * admitted to the asset protocol, when the host serves it elsewhere than at
   * "asset://localhost/…" (a test harness relaying to the headless process).
   */
  convertFileSrc?(absolutePath: string): string;
}

interface WebkitMessageHandler {
  postMessage(message: string): void;
}

declare global {
  interface Window {
    __MIREVAK_TRANSPORT__?: Transport;
    __mirevakDispatch?: (message: unknown) => void;
    webkit?: { messageHandlers?: Record<string, WebkitMessageHandler | undefined> };
  }
}

export const UNAVAILABLE_TRANSPORT_TEXT = "Native bridge unavailable";

/** The WebKit form: post JSON text out, receive through the dispatch global. */
export function webkitTransport(target: Window, handler: WebkitMessageHandler): Transport {
  return {
    send(request) {
      handler.postMessage(JSON.stringify(request));
    },
    connect(receive) {
      target.__mirevakDispatch = (raw: unknown) => {
        const message = parseWireMessage(raw);
        if (message) receive(message);
        else console.warn("[bridge] Ignored a malformed message from the host", raw);
      };
    },
  };
}

/** Outside a host (a plain browser tab) every call fails at once. */
export function unavailableTransport(): Transport {
  let deliver: ((message: WireMessage) => void) | null = null;
  return {
    send(request) {
      const answer = { id: request.id, error: UNAVAILABLE_TRANSPORT_TEXT };
      queueMicrotask(() => deliver?.(answer));
    },
    connect(receive) {
      deliver = receive;
    },
  };
}

/** The transport the host injected into this window. */
export function resolveHostTransport(target: Window = window): Transport {
  if (target.__MIREVAK_TRANSPORT__) return target.__MIREVAK_TRANSPORT__;
  const handler = target.webkit?.messageHandlers?.ipc;
  if (handler) return webkitTransport(target, handler);
  return unavailableTransport();
}
