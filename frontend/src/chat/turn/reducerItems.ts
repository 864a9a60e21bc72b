// What the item writers (commands, tools, approvals) need of the turn stream
// reducer: the event shape, the item they write, the reducer's item ids and
// buffers, and the creation time every item takes from its event.
import { member, millisToIso, type Json, type JsonObject } from "./streamReaders";
import type { CodexTurnReducerState, TurnEvent } from "./types";

export type ReducerEvent = Pick<TurnEvent, "method" | "params" | "requestId" | "receivedAt" | "conversationId">;

export interface ItemInput {
  id: string;
  role: "system" | "tool";
  content: string;
  eventType: string;
  createdAt: string;
  threadId?: string;
  turnId?: string;
  itemId?: string;
  requestId?: string;
  payload: JsonObject;
}

/** The reducer as the item writers see it. */
export interface ItemWriter {
  itemId(kind: string, key: string): string;
  itemIdOrLocal(kind: string, key: string): string;
  readonly buffers: Record<string, string>;
  readonly approvals: CodexTurnReducerState["approvalRequests"];
  upsert(input: ItemInput): void;
}

const APPROVAL_REQUEST_METHODS = new Set([
  "item/commandExecution/requestApproval",
  "item/fileChange/requestApproval",
  "item/permissions/requestApproval",
  "applyPatchApproval",
  "execCommandApproval",
]);

export function isApprovalRequestMethod(method: string): boolean {
  return APPROVAL_REQUEST_METHODS.has(method);
}

function numberMillis(value: Json | undefined): number | null {
  if (typeof value !== "number" || !Number.isFinite(value)) return null;
  return Math.trunc(value);
}

export function eventCreatedAt(event: ReducerEvent): string {
  const startedFirst = event.method.endsWith("/started") || isApprovalRequestMethod(event.method);
  const order = startedFirst ? ["startedAtMs", "completedAtMs"] : ["completedAtMs", "startedAtMs"];
  for (const key of order) {
    const value = member(event.params, key);
    if (typeof value !== "number") continue;
    const millis = numberMillis(value);
    const text = millis === null ? null : millisToIso(millis);
    if (text) return text;
    break;
  }
  return millisToIso(event.receivedAt) ?? "1970-01-01T00:00:00.000Z";
}
