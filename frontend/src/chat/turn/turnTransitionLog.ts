// The log line of a session transition that started or finished a task: what
// the lifecycle events were and how the session changed, for tracing a turn
// that did not show as expected.
import type { ConversationSession, SequenceGap } from "./conversationSession";
import { TURN_FINALIZED, TURN_STARTED, type TurnEvent } from "./types";

/** The payload, or null when the events hold no start or finish. */
export function transitionLogPayload(
  source: "attach" | "drain",
  conversationId: string,
  events: TurnEvent[],
  gap: SequenceGap | null,
  before: ConversationSession | null,
  after: ConversationSession,
): Record<string, unknown> | null {
  const lifecycle = events.filter(
    (e) => e.method === TURN_FINALIZED || (e.method === TURN_STARTED && e.eventSeq === 1),
  );
  if (lifecycle.length === 0) return null;
  const brief = (s: ConversationSession | null) =>
    s && {
      taskId: s.taskId,
      status: s.status,
      lastAppliedSeq: s.lastAppliedSeq,
      stableMessageCount: s.stableMessages.length,
      visibleMessageCount: s.messages.length,
      retainedAssistants: s.retainedAssistants.length,
      retainedTranscriptCount: s.retainedTranscriptItems.length,
    };
  return {
    source,
    conversationId,
    events: lifecycle.map((e) => {
      const p = (e.params ?? {}) as Record<string, unknown>;
      return {
        method: e.method,
        taskId: e.taskId,
        eventSeq: e.eventSeq,
        status: p.status,
        assistantMessageId: p.assistantMessageId,
      };
    }),
    gap,
    stableMessageCount: after.stableMessages.length,
    before: brief(before),
    after: brief(after),
  };
}
