// Messages between the page and the native host. The shapes are the same as the
// headless host's line protocol, so one relay can carry either.

export type JsonValue = null | boolean | number | string | JsonValue[] | { [key: string]: JsonValue };

export type RequestId = number | string;

/** A command call sent by the page. The calling window is known to the host. */
export interface WireRequest {
  id: RequestId;
  cmd: string;
  args: Record<string, unknown>;
}

export interface WireAnswerOk {
  id: RequestId;
  ok: unknown;
}

export interface WireAnswerError {
  id: RequestId;
  error: string;
}

export interface WireEvent {
  event: string;
  payload: unknown;
}

export type WireAnswer = WireAnswerOk | WireAnswerError;
export type WireMessage = WireAnswer | WireEvent;

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/**
 * Reads one message from the host: an object, or its JSON text (script
 * evaluation may hand over either). Anything else is not a message.
 */
export function parseWireMessage(raw: unknown): WireMessage | null {
  let value = raw;
  if (typeof raw === "string") {
    try {
      value = JSON.parse(raw);
    } catch {
      return null;
    }
  }
  if (!isRecord(value)) return null;
  if (typeof value.event === "string") {
    return { event: value.event, payload: value.payload ?? null };
  }
  const id = value.id;
  if (typeof id !== "number" && typeof id !== "string") return null;
  if ("error" in value) return { id, error: String(value.error) };
  if ("ok" in value) return { id, ok: value.ok };
  return null;
}

export function isWireEvent(message: WireMessage): message is WireEvent {
  return "event" in message;
}
