import { EMIT_COMMAND } from "./bridge";
import type { Transport } from "./transport";
import type { RequestId, WireMessage, WireRequest } from "./wire";

/** Answers one command: a returned value answers ok, a thrown one answers error. */
export type MockCommandHandler = (args: Record<string, unknown>, request: WireRequest) => unknown;

/**
 * An in-memory host for tests and page demos. Calls of a command with a handler
 * are answered on their own; the others stay open until `answer` or `fail`.
 * Broadcasts ("plugin:event|emit") come back to the page as events, as the
 * real hosts send them to every window.
 */
export interface MockTransport extends Transport {
  /** Every request the page sent, in order. */
  readonly requests: WireRequest[];
  handle(cmd: string, handler: MockCommandHandler): void;
  /** Requests not answered yet, optionally only those of one command. */
  openRequests(cmd?: string): WireRequest[];
  answer(id: RequestId, value: unknown): void;
  fail(id: RequestId, text: string): void;
  /** Sends an event from the host to the page. */
  emitEvent(event: string, payload: unknown): void;
  /** Sends any raw message, also answers for calls never made. */
  deliver(message: WireMessage): void;
}

function failureText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export function createMockTransport(handlers: Record<string, MockCommandHandler> = {}): MockTransport {
  const requests: WireRequest[] = [];
  const open = new Map<RequestId, WireRequest>();
  const commandHandlers = new Map<string, MockCommandHandler>(Object.entries(handlers));
  let receive: ((message: WireMessage) => void) | null = null;

  commandHandlers.set(EMIT_COMMAND, (args) => {
    deliver({ event: String(args.event), payload: args.payload ?? null });
    return null;
  });

  function deliver(message: WireMessage): void {
    receive?.(message);
  }

  function settle(id: RequestId, message: WireMessage): void {
    if (!open.delete(id)) throw new Error(`mock transport: no open request ${String(id)}`);
    deliver(message);
  }

  function answerWith(request: WireRequest, handler: MockCommandHandler): void {
    // Answers arrive later than the call, as from a real host.
    queueMicrotask(async () => {
      let message: WireMessage;
      try {
        message = { id: request.id, ok: (await handler(request.args, request)) ?? null };
      } catch (error) {
        message = { id: request.id, error: failureText(error) };
      }
      settle(request.id, message);
    });
  }

  return {
    requests,
    send(request) {
      requests.push(request);
      open.set(request.id, request);
      const handler = commandHandlers.get(request.cmd);
      if (handler) answerWith(request, handler);
    },
    connect(receiver) {
      receive = receiver;
    },
    handle(cmd, handler) {
      commandHandlers.set(cmd, handler);
    },
    openRequests(cmd) {
      return [...open.values()].filter((r) => cmd === undefined || r.cmd === cmd);
    },
    answer(id, value) {
      settle(id, { id, ok: value });
    },
    fail(id, text) {
      settle(id, { id, error: text });
    },
    emitEvent(event, payload) {
      deliver({ event, payload });
    },
    deliver,
  };
}
