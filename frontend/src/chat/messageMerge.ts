// Merging a freshly loaded page of stored messages with what the page already
// shows: messages from older pages stay in front, the stored page replaces the
// rest, and live agent messages the store does not hold yet stay at the end.
import type { ProjectionMessage } from "../bridge";

import { metadataOf } from "./turn/messageMetadata";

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

/** What the log keeps of a message for a merge's record. */
function mergeEntry(m: ProjectionMessage) {
  const meta = metadataOf(m);
  return {
    id: m.id,
    role: m.role,
    createdAt: m.createdAt,
    taskId: typeof meta.codexTaskId === "string" ? meta.codexTaskId : null,
    terminalStatus: typeof meta.codexTerminalStatus === "string" ? meta.codexTerminalStatus : null,
    retained: meta.codexRetainedPartial === true,
    streaming: meta.codexStreaming === true,
  };
}

const isFinalReply = (m: ProjectionMessage) => {
  const meta = metadataOf(m);
  return m.role === "assistant" && meta.codexAppServer === true && typeof meta.codexTerminalStatus === "string";
};

/**
 * The debug record of a stored page merged into a list that held live
 * messages or has more pages: enough to tell afterwards why a reply showed
 * twice or went missing. None for a plain first load.
 */
export function recoveryMergeRecord(
  current: ProjectionMessage[],
  page: ProjectionMessage[],
  merged: ProjectionMessage[],
  hasMore: boolean,
) {
  const live = current.filter(isLiveMessage);
  if (!hasMore && live.length === 0) return null;
  return {
    currentCount: current.length,
    pageCount: page.length,
    liveCount: live.length,
    hasMore,
    pageFirstAt: page[0]?.createdAt ?? null,
    pageLastAt: page.at(-1)?.createdAt ?? null,
    finalReplies: page.filter(isFinalReply).slice(-12).map(mergeEntry),
    liveBefore: live.slice(-12).map(mergeEntry),
    mergedCount: merged.length,
  };
}
