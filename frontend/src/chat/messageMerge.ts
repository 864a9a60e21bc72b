// Merging a freshly loaded page of stored messages with what the page already
// shows: messages from older pages stay in front, the stored page replaces the
// rest, and live agent messages the store does not hold yet stay at the end.
import type { ProjectionMessage } from "../bridge";

import { metadataOf } from "./turn/messageMetadata";

export type Metadata = Record<string, unknown>;
export { metadataOf };

const TERMINAL = new Set(["completed", "succeeded", "failed", "cancelled", "interrupted"]);

function text(value: unknown): string {
  return value === undefined || value === null ? "" : String(value);
}

/** Live: an agent message that streams, is a retained partial, or carries an event sequence. */
export function isLiveMessage(message: ProjectionMessage): boolean {
  const m = metadataOf(message);
  if (m.codexAppServer !== true) return false;
  return m.codexStreaming === true || m.codexRetainedPartial === true || typeof m.codexEventSeq === "number";
}

/** What makes two copies of one agent message the same, or null when nothing does. */
export function messageIdentity(message: ProjectionMessage): string | null {
  const m = metadataOf(message);
  if (m.codexAppServer !== true) return null;
  const task = text(m.codexTaskId);
  if (m.codexStreaming === true) return `stream:${message.id}`;
  if (m.codexRetainedPartial === true) return task ? `assistant:${task}` : `retained:${message.id}`;
  if (message.role === "assistant" && TERMINAL.has(text(m.codexTerminalStatus)) && task) return `assistant:${task}`;
  if (typeof m.codexEventSeq === "number") {
    return [
      "activity",
      text(m.orchestratorEventType ?? m.codexEventType),
      text(m.codexThreadId),
      text(m.codexTurnId),
      text(m.codexItemId),
      text(m.codexRequestId),
      String(m.codexEventSeq),
    ].join(":");
  }
  return null;
}

/** A stored copy of a reply never streams: it becomes a finished snapshot. */
export function asStoredSnapshot(message: ProjectionMessage): ProjectionMessage {
  const metadata = metadataOf(message);
  if (metadata.codexStreaming !== true) return message;
  const rest = { ...metadata };
  delete rest.codexStreaming;
  delete rest.codexRetrying;
  delete rest.codexRetryAttempt;
  delete rest.codexRetryMax;
  return { ...message, metadataJson: JSON.stringify({ ...rest, codexStreamingSnapshot: true }) };
}

export function mergeRecoveryPage(
  current: ProjectionMessage[],
  page: ProjectionMessage[],
  olderPageIds: ReadonlySet<string>,
): ProjectionMessage[] {
  if (current.length === 0) return page;
  const pageIds = new Set(page.map((m) => m.id));
  const pageIdentities = new Set(page.map(messageIdentity).filter((k): k is string => k !== null));
  const older = current.filter((m) => olderPageIds.has(m.id) && !pageIds.has(m.id));
  const live = current.filter((m) => {
    if (!isLiveMessage(m) || pageIds.has(m.id)) return false;
    const identity = messageIdentity(m);
    return identity === null || !pageIdentities.has(identity);
  });
  return [...older, ...page, ...live];
}
