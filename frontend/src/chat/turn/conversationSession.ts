// The live state of one conversation's agent turns: the stored messages it
// was built on, the current task's items and streaming reply, what remains of
// earlier tasks, the pending queue and the watermarks. Pure functions; every
// change returns a new session.
import type { ProjectionMessage } from "../../bridge";
import { isObject, member, textMember, type JsonObject } from "./streamReaders";
import { metadataOf, taskOfMessage, withMetadata } from "./messageMetadata";
import { TurnStreamReducer } from "./turnStreamReducer";
import {
  ABNORMAL_STATUSES,
  ACTIVE_STATUSES,
  LIVE_ASSISTANT_PREFIX,
  PERSISTENCE_WARNING,
  TERMINAL_STATUSES,
  TURN_FINALIZED,
  TURN_STARTED,
  type CodexTurnReducerState,
  type ConversationTurnSnapshot,
  type PendingMessageRecord,
  type TurnEvent,
} from "./types";

export type SessionStatus =
  | "idle"
  | "queued"
  | "starting"
  | "running"
  | "finalizing"
  | "succeeded"
  | "failed"
  | "cancelled"
  | "interrupted"
  | "recovery_error";

export interface Watermark {
  lastAppliedSeq: number;
  seen: number;
}

export interface ConversationSession {
  conversationId: string;
  taskId: string | null;
  status: SessionStatus;
  stableMessages: ProjectionMessage[];
  messages: ProjectionMessage[];
  transcriptItems: ProjectionMessage[];
  reducerState?: CodexTurnReducerState;
  streamingAssistant?: ProjectionMessage;
  retainedAssistants: ProjectionMessage[];
  retainedTranscriptItems: ProjectionMessage[];
  retainingTasklessPartial: boolean;
  watermarks: Record<string, Watermark>;
  lastAppliedSeq: number;
  pendingMessages: PendingMessageRecord[];
  queuePaused: boolean;
  headEventSeq: number;
  persistenceWarning: boolean;
  recoveryError?: string;
}

export interface SequenceGap {
  expected: number;
  received: number;
}

export const isActiveStatus = (status: string) => ACTIVE_STATUSES.has(status);
export const isTerminalStatus = (status: string) => TERMINAL_STATUSES.has(status);
const isAbnormal = (status: string) => ABNORMAL_STATUSES.has(status);

const retainedCopy = (m: ProjectionMessage) => withMetadata(m, { codexRetainedPartial: true });
const retainedReply = (m: ProjectionMessage) => withMetadata(m, { codexRetainedPartial: true, codexStreaming: false });

/** The agent retries a failed request up to this many times before giving up on the turn. */
const RETRY_MAX = 5;

/**
 * The live reply of a task: present while there is text, and also while the
 * agent announces retries, so that a retried request never looks like silence.
 */
function liveAssistant(
  id: string,
  conversationId: string,
  taskId: string | null,
  text: string,
  retryAttempt: number,
  createdAt: string,
): ProjectionMessage | undefined {
  if (text === "" && retryAttempt < 1) return undefined;
  const retry =
    retryAttempt >= 1 ? { codexRetrying: true, codexRetryAttempt: retryAttempt, codexRetryMax: RETRY_MAX } : {};
  return {
    id,
    conversationId,
    role: "assistant",
    content: text,
    metadataJson: JSON.stringify({ codexAppServer: true, codexTaskId: taskId, codexStreaming: true, ...retry }),
    createdAt,
  };
}

function isoOf(millis: number): string {
  const d = new Date(millis);
  return Number.isNaN(d.getTime()) ? new Date(0).toISOString() : d.toISOString();
}

export function createIdleSession(conversationId: string, stableMessages: ProjectionMessage[]): ConversationSession {
  return {
    conversationId,
    taskId: null,
    status: "idle",
    stableMessages: [...stableMessages],
    messages: [...stableMessages],
    transcriptItems: [],
    retainedAssistants: [],
    retainedTranscriptItems: [],
    retainingTasklessPartial: false,
    watermarks: {},
    lastAppliedSeq: 0,
    pendingMessages: [],
    queuePaused: false,
    headEventSeq: 0,
    persistenceWarning: false,
  };
}

// ---- ordering ----

function createdMillis(m: ProjectionMessage): number {
  const t = Date.parse(m.createdAt);
  return Number.isNaN(t) ? 0 : t;
}

function rankOf(m: ProjectionMessage): [number, number] {
  if (m.role === "user") return [0, 0];
  const meta = metadataOf(m);
  if (typeof meta.codexEventSeq === "number") return [1, meta.codexEventSeq];
  if (m.role === "assistant" && meta.codexTerminalStatus !== undefined) return [3, 0];
  return [2, 0];
}

/** The visible order: by time; within one task at equal times user first, then items by sequence, then the final reply. */
export function orderSessionMessages(messages: ProjectionMessage[]): ProjectionMessage[] {
  if (messages.length < 2) return [...messages];
  const keyed = messages.map((m, index) => ({ m, index, time: createdMillis(m), task: taskOfMessage(m) }));
  keyed.sort((a, b) => {
    if (a.time !== b.time) return a.time - b.time;
    if (a.task !== null && a.task === b.task) {
      const [ra, sa] = rankOf(a.m);
      const [rb, sb] = rankOf(b.m);
      if (ra !== rb) return ra - rb;
      if (sa !== sb) return sa - sb;
    }
    return a.index - b.index;
  });
  return keyed.map((k) => k.m);
}

function rebuildMessages(session: ConversationSession): ConversationSession {
  const queuedIds = new Set(session.pendingMessages.filter((p) => p.status === "queued").map((p) => p.messageId));
  const list = session.stableMessages.filter((m) => !queuedIds.has(m.id));
  list.push(...session.retainedAssistants, ...session.retainedTranscriptItems);
  const ids = new Set(list.map((m) => m.id));
  for (const item of session.transcriptItems) if (!ids.has(item.id)) list.push(item);
  if (session.streamingAssistant && !ids.has(session.streamingAssistant.id)) list.push(session.streamingAssistant);
  return { ...session, messages: orderSessionMessages(list) };
}

// ---- retained output ----

function taskOfReply(m: ProjectionMessage): string {
  return taskOfMessage(m) ?? (m.id.startsWith(LIVE_ASSISTANT_PREFIX) ? m.id.slice(LIVE_ASSISTANT_PREFIX.length) : "");
}

function hasFinalReply(stable: ProjectionMessage[], taskId: string): boolean {
  return stable.some((m) => {
    if (m.role !== "assistant") return false;
    const meta = metadataOf(m);
    return (
      meta.codexAppServer === true &&
      meta.codexTaskId === taskId &&
      typeof meta.codexTerminalStatus === "string" &&
      isTerminalStatus(meta.codexTerminalStatus) &&
      meta.codexStreaming !== true
    );
  });
}

/**
 * Whether the session still shows output kept from an unfinished task that
 * the stored messages do not hold yet: an item by its id, a reply by a final
 * reply of its task.
 */
export function durableActivityMissing(
  session: Pick<ConversationSession, "retainedAssistants" | "retainedTranscriptItems">,
  stored: ProjectionMessage[],
): boolean {
  const ids = new Set(stored.map((m) => m.id));
  const missingItem = session.retainedTranscriptItems.some((m) => !ids.has(m.id));
  const missingReply = session.retainedAssistants.some((m) => !ids.has(m.id) && !hasFinalReply(stored, taskOfReply(m)));
  return missingItem || missingReply;
}

function newItems(session: ConversationSession, retained: ProjectionMessage[]): ProjectionMessage[] {
  const known = new Set([...session.stableMessages, ...retained].map((m) => m.id));
  return session.transcriptItems.filter((item) => !known.has(item.id));
}

function retainedReplies(prev: ConversationSession, stable: ProjectionMessage[], otherTask: boolean) {
  const replies = [...prev.retainedAssistants];
  if (otherTask && prev.streamingAssistant) replies.push(prev.streamingAssistant);
  return replies.filter((r) => !hasFinalReply(stable, taskOfReply(r))).map(retainedReply);
}

function retainedItems(prev: ConversationSession, stable: ProjectionMessage[], otherTask: boolean) {
  const items = [...prev.retainedTranscriptItems];
  items.push(
    ...prev.stableMessages.filter((m) => m.role !== "assistant" && metadataOf(m).codexRetainedPartial === true),
  );
  if (otherTask) {
    const status = isActiveStatus(prev.status) ? "interrupted" : prev.status;
    items.push(...prev.transcriptItems.map((m) => (isAbnormal(status) ? retainedCopy(m) : m)));
  }
  const stableIds = new Set(stable.map((m) => m.id));
  const seen = new Set<string>();
  return items.filter((m) => !stableIds.has(m.id) && !seen.has(m.id) && seen.add(m.id));
}

// ---- events ----

function switchTask(session: ConversationSession, taskId: string): ConversationSession {
  const retainedAssistants = [...session.retainedAssistants];
  const streaming = session.streamingAssistant;
  if (streaming && !retainedAssistants.some((m) => m.id === streaming.id))
    retainedAssistants.push(retainedReply(streaming));
  const abnormal = isAbnormal(session.status);
  const carried = newItems(session, session.retainedTranscriptItems).map((m) => (abnormal ? retainedCopy(m) : m));
  return {
    ...session,
    taskId,
    status: "running",
    queuePaused: false,
    transcriptItems: [],
    reducerState: undefined,
    streamingAssistant: undefined,
    retainedAssistants,
    retainedTranscriptItems: [...session.retainedTranscriptItems, ...carried],
    retainingTasklessPartial: false,
    watermarks: {},
    lastAppliedSeq: 0,
    headEventSeq: 0,
    persistenceWarning: false,
  };
}

function applyOne(session: ConversationSession, event: TurnEvent): ConversationSession {
  const assistantId = LIVE_ASSISTANT_PREFIX + event.taskId;
  const reducer = new TurnStreamReducer(event.conversationId, event.taskId, assistantId, session.reducerState);
  reducer.applyEvent(event);
  const snap = reducer.snapshot();
  let next: ConversationSession = {
    ...session,
    reducerState: snap.state,
    transcriptItems: snap.transcriptItems,
    streamingAssistant: liveAssistant(
      assistantId,
      event.conversationId,
      event.taskId,
      snap.assistantText,
      snap.state.codexRetryAttempt,
      isoOf(event.receivedAt),
    ),
  };
  const params = event.params;
  if (event.method === TURN_STARTED) {
    const userMessageId = textMember(params, "userMessageId");
    const clientRequestId = textMember(params, "clientRequestId");
    next.stableMessages = next.stableMessages.map((m) =>
      m.id === userMessageId
        ? withMetadata(m, { codexAppServer: true, codexQueueStatus: "claimed" }, isoOf(event.receivedAt))
        : m,
    );
    next.pendingMessages = next.pendingMessages.filter((p) => p.clientRequestId !== clientRequestId);
    next.status = "running";
    next.queuePaused = false;
  } else if (event.method === "turn/completed") {
    next.status = "finalizing";
  } else if (event.method === PERSISTENCE_WARNING) {
    next.persistenceWarning = true;
  } else if (event.method === TURN_FINALIZED) {
    next = finalize(next, event);
  }
  return next;
}

function finalize(session: ConversationSession, event: TurnEvent): ConversationSession {
  const params = event.params;
  const statusValue = member(params, "status");
  const status = typeof statusValue === "string" ? (statusValue as SessionStatus) : session.status;
  const queuePaused = isObject(params) && params.queuePaused === true;
  const durableId = textMember(params, "assistantMessageId");
  // A failed turn's error stands where its reply would be, with or without text before it.
  const errorMessage = textMember(params, "errorMessage");
  let stableMessages = session.stableMessages;
  const streaming =
    session.streamingAssistant ??
    (errorMessage
      ? {
          id: durableId,
          conversationId: event.conversationId,
          role: "assistant" as const,
          content: "",
          metadataJson: JSON.stringify({ codexAppServer: true, codexTaskId: event.taskId }),
          createdAt: "",
        }
      : undefined);
  if (durableId && streaming && !stableMessages.some((m) => m.id === durableId)) {
    const metadata: JsonObject = {
      ...metadataOf(streaming),
      codexStreaming: false,
      codexTerminalStatus: status,
      codexPartial: queuePaused,
      ...(errorMessage ? { codexErrorMessage: errorMessage } : {}),
    };
    // A stored reply no longer retries.
    for (const key of ["codexRetrying", "codexRetryAttempt", "codexRetryMax"]) delete metadata[key];
    const reply = {
      ...streaming,
      id: durableId,
      metadataJson: JSON.stringify(metadata),
      createdAt: isoOf(event.receivedAt),
    };
    stableMessages = [...stableMessages, reply];
  }
  const carried = newItems({ ...session, stableMessages }, session.retainedTranscriptItems).map((m) =>
    status === "succeeded" ? m : retainedCopy(m),
  );
  return {
    ...session,
    status,
    queuePaused,
    persistenceWarning: false,
    stableMessages,
    retainedTranscriptItems: [...session.retainedTranscriptItems, ...carried],
    streamingAssistant: undefined,
    transcriptItems: [],
    reducerState: undefined,
  };
}

/** Applies events in order; stops at the first missing sequence number and reports it. */
export function applyTurnEvents(
  input: ConversationSession,
  events: TurnEvent[],
): { session: ConversationSession; gap: SequenceGap | null } {
  let session = input;
  for (const event of events) {
    if (event.conversationId !== session.conversationId) continue;
    if (event.taskId !== session.taskId) {
      const canSwitch =
        event.method === TURN_STARTED &&
        event.eventSeq === 1 &&
        (session.taskId === null || isTerminalStatus(session.status) || session.retainingTasklessPartial);
      if (!canSwitch) continue;
      session = switchTask(session, event.taskId);
    }
    const mark = session.watermarks[event.taskId] ?? { lastAppliedSeq: 0, seen: 0 };
    if (event.eventSeq <= mark.seen) continue;
    if (event.eventSeq !== mark.lastAppliedSeq + 1)
      return {
        session: rebuildMessages(session),
        gap: { expected: mark.lastAppliedSeq + 1, received: event.eventSeq },
      };
    session = applyOne(session, event);
    session.watermarks = {
      ...session.watermarks,
      [event.taskId]: { lastAppliedSeq: event.eventSeq, seen: event.eventSeq },
    };
    session.lastAppliedSeq = event.eventSeq;
    session.headEventSeq = Math.max(session.headEventSeq, event.eventSeq);
  }
  return { session: rebuildMessages(session), gap: null };
}

// ---- snapshots ----

function snapshotIdentity(snapshot: ConversationTurnSnapshot) {
  const taskId = snapshot.projection?.taskId || snapshot.task?.taskId || null;
  const status = (snapshot.task?.status || snapshot.projection?.status || "idle") as SessionStatus;
  const seq = snapshot.projection?.eventSeq ?? (taskId ? snapshot.snapshotSeq : 0);
  return { taskId, status, seq };
}

export function snapshotTaskId(snapshot: ConversationTurnSnapshot): string | null {
  return snapshotIdentity(snapshot).taskId;
}

function updatedAtIso(value: string | number | null | undefined): string {
  if (typeof value === "number") return isoOf(value);
  return value && !Number.isNaN(Date.parse(value)) ? value : new Date(0).toISOString();
}

function carryOver(
  prev: ConversationSession,
  stable: ProjectionMessage[],
  snapshot: ConversationTurnSnapshot,
): ConversationSession | null {
  const status: SessionStatus = isActiveStatus(prev.status) ? "interrupted" : prev.status;
  const abnormal = isAbnormal(status);
  const retainedIds = new Set(prev.retainedTranscriptItems.map((m) => m.id));
  const liveIds = new Set(prev.transcriptItems.map((m) => m.id));
  const stableMessages = stable.map((m) =>
    retainedIds.has(m.id) || (abnormal && liveIds.has(m.id)) ? retainedCopy(m) : m,
  );
  const stableIds = new Set(stableMessages.map((m) => m.id));
  const transcriptItems = prev.transcriptItems
    .filter((m) => !stableIds.has(m.id))
    .map((m) => (abnormal ? retainedCopy(m) : m));
  const retainedAssistants = retainedReplies(prev, stableMessages, false);
  const streaming = prev.streamingAssistant;
  if (streaming && !hasFinalReply(stableMessages, taskOfReply(streaming)))
    retainedAssistants.push(retainedReply(streaming));
  const retainedTranscriptItems = retainedItems(prev, stableMessages, false);
  if (transcriptItems.length + retainedAssistants.length + retainedTranscriptItems.length === 0) return null;
  return {
    ...prev,
    status,
    stableMessages,
    transcriptItems,
    streamingAssistant: undefined,
    reducerState: undefined,
    retainedAssistants,
    retainedTranscriptItems,
    retainingTasklessPartial: true,
    pendingMessages: snapshot.pendingMessages ?? [],
    queuePaused: snapshot.queuePaused === true,
    headEventSeq: Math.max(prev.headEventSeq, snapshot.headEventSeq ?? 0),
    recoveryError: undefined,
  };
}

/** A session from a snapshot of the native side, continued with its event tail and the buffered events. */
export function applyTurnSnapshot(args: {
  conversationId: string;
  stableMessages: ProjectionMessage[];
  previousState: ConversationSession | null;
  snapshot: ConversationTurnSnapshot;
  bootstrapEvents: TurnEvent[];
}): { session: ConversationSession; gap: SequenceGap | null } {
  const { conversationId, stableMessages, previousState: prev, snapshot } = args;
  const { taskId, status, seq } = snapshotIdentity(snapshot);
  let session: ConversationSession | null = null;
  if (!snapshot.task && !snapshot.projection && prev?.taskId) session = carryOver(prev, stableMessages, snapshot);
  if (!session) {
    const otherTask = prev !== null && prev.taskId !== taskId;
    const projection = snapshot.projection;
    const live = isActiveStatus(status) && projection?.reducerState ? projection.reducerState : undefined;
    const text = projection?.assistantText ?? "";
    session = {
      ...createIdleSession(conversationId, stableMessages),
      taskId,
      status,
      watermarks: taskId ? { [taskId]: { lastAppliedSeq: seq, seen: seq } } : {},
      lastAppliedSeq: taskId ? seq : 0,
      transcriptItems: live ? [...live.transcriptItems] : [],
      reducerState: live,
      streamingAssistant: live
        ? liveAssistant(
            live.assistantMessageId,
            conversationId,
            taskId,
            text,
            live.codexRetryAttempt,
            updatedAtIso(projection?.updatedAt),
          )
        : undefined,
      retainedAssistants: prev ? retainedReplies(prev, stableMessages, otherTask) : [],
      retainedTranscriptItems: prev ? retainedItems(prev, stableMessages, otherTask) : [],
      pendingMessages: snapshot.pendingMessages ?? [],
      queuePaused: snapshot.queuePaused === true,
      headEventSeq: snapshot.headEventSeq ?? 0,
    };
  }
  const applied = applyTurnEvents(rebuildMessages(session), [...(snapshot.eventTail ?? []), ...args.bootstrapEvents]);
  if (applied.gap) return applied;
  const after = applied.session;
  if (taskId && after.taskId === taskId && after.lastAppliedSeq < (snapshot.headEventSeq ?? 0))
    return { session: after, gap: { expected: after.lastAppliedSeq + 1, received: snapshot.headEventSeq } };
  return applied;
}
