// Transcript items of the agent's approval requests and of their automatic
// resolution by the native side.
import { firstNonEmpty, jsonIdText, member, textMember } from "./streamReaders";
import { eventCreatedAt, type ItemWriter, type ReducerEvent } from "./reducerItems";

function approvalCategory(method: string): string {
  if (method.includes("commandExecution") || method === "execCommandApproval") return "command";
  if (method.includes("fileChange") || method === "applyPatchApproval") return "file";
  if (method.includes("permissions")) return "permissions";
  return "approval";
}

export function applyApprovalRequest(reducer: ItemWriter, event: ReducerEvent): void {
  const p = event.params;
  const requestText = jsonIdText(event.requestId ?? undefined);
  if (requestText === "") return;
  const itemId = textMember(p, "itemId");
  const approvalKey = firstNonEmpty(textMember(p, "approvalId"), itemId, requestText);
  const category = approvalCategory(event.method);
  const action = firstNonEmpty(textMember(p, "command"), textMember(p, "grantRoot"), textMember(p, "cwd"), category);
  const reason = textMember(p, "reason");
  const threadId = textMember(p, "threadId");
  const turnId = textMember(p, "turnId");
  const id = reducer.itemId("approval", approvalKey);
  reducer.approvals[requestText] = {
    id,
    approvalId: approvalKey,
    requestMethod: event.method,
    itemId,
    threadId,
    turnId,
    action,
    reason,
  };
  reducer.upsert({
    id,
    role: "system",
    content: firstNonEmpty(action, reason, event.method),
    eventType: "approval.requested",
    payload: {
      approvalId: approvalKey,
      category,
      action,
      reason,
      requestMethod: event.method,
      autoResolved: false,
    },
    createdAt: eventCreatedAt(event),
    threadId,
    turnId,
    itemId,
    requestId: requestText,
  });
}

export function applyApprovalResolution(reducer: ItemWriter, event: ReducerEvent): void {
  const p = event.params;
  const requestText = jsonIdText(member(p, "requestId"));
  const requestMethod = textMember(p, "requestMethod");
  const responseKind = textMember(p, "responseKind");
  const existing = Object.prototype.hasOwnProperty.call(reducer.approvals, requestText)
    ? reducer.approvals[requestText]
    : undefined;
  const approvalKey = existing?.approvalId || firstNonEmpty(requestText, requestMethod, "codex-approval");
  const action = existing?.action || requestMethod;
  reducer.upsert({
    id: existing ? existing.id : reducer.itemId("approval", approvalKey),
    role: "system",
    content: firstNonEmpty(action, requestMethod, "approval"),
    eventType: "approval.resolved",
    payload: {
      approvalId: approvalKey,
      approved: false,
      autoResolved: true,
      requestMethod: existing?.requestMethod || requestMethod,
      responseKind,
      reason: existing?.reason || responseKind,
      action,
    },
    createdAt: eventCreatedAt(event),
    threadId: existing?.threadId,
    turnId: existing?.turnId,
    itemId: existing?.itemId,
    requestId: requestText,
  });
}
