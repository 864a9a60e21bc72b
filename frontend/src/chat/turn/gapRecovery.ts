// Recovering a conversation's turn after a missing event or on attach: the
// turn snapshot is read (twice at most) and applied with the buffered events
// over it, until it applies without a gap (three passes at most). A newer
// session another step committed meanwhile is never replaced by an older one,
// and a failure leaves the session in "recovery_error" with the reason.
import type { ProjectionMessage } from "../../bridge";
import {
  applyTurnSnapshot,
  isTerminalStatus,
  snapshotTaskId,
  type ConversationSession,
  type SequenceGap,
} from "./conversationSession";
import type { ConversationTurnSnapshot, TurnEvent } from "./types";

const SNAPSHOT_READS = 2;
const RECOVERY_PASSES = 3;

/** Where recovery starts: a snapshot already read (or none), and the task it expects. */
export interface RecoveryStart {
  snapshot: ConversationTurnSnapshot | null;
  target: string | null;
  previous: ConversationSession | null;
  stable: ProjectionMessage[];
}

/** The conversation's state that recovery marks while it runs. */
export interface RecoveryMarks {
  attaching: boolean;
  recoveringTaskId: string | null;
  handoffSourceTaskId: string | null;
}

/** The event client's side of one conversation, as recovery uses it. */
export interface RecoveryHost {
  readonly conversationId: string;
  snapshotTurn(): Promise<ConversationTurnSnapshot>;
  /** False once the conversation was reset or replaced: recovery then stops. */
  isCurrent(): boolean;
  session(): ConversationSession | undefined;
  currentOrIdle(stable: ProjectionMessage[]): ConversationSession;
  /** Drops a candidate next task that the snapshot's task no longer leads to. */
  dropStaleCandidate(snapshotTaskId: string | null): void;
  bootstrap(): TurnEvent[];
  logAttach(
    events: TurnEvent[],
    gap: SequenceGap | null,
    before: ConversationSession | null,
    after: ConversationSession,
  ): void;
  commit(session: ConversationSession): void;
  fail(error: unknown, stable: ProjectionMessage[]): ConversationSession;
  /** Drains the events that came in while recovery ran. */
  drainLater(): void;
}

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

/** Recovers the conversation's session; resolves to the session it committed, or the failed one. */
export async function recoverTurn(
  host: RecoveryHost,
  conv: RecoveryMarks,
  start: RecoveryStart,
): Promise<ConversationSession> {
  conv.attaching = true;
  conv.recoveringTaskId = start.target;
  let { snapshot, target } = start;
  let reads = 0;
  let lastError: unknown = null;
  let gap: SequenceGap | null = null;
  let best: ConversationSession | null = null;
  try {
    for (let pass = 0; pass < RECOVERY_PASSES; pass++) {
      if (!snapshot) {
        if (reads >= SNAPSHOT_READS) break;
        reads += 1;
        try {
          snapshot = await host.snapshotTurn();
        } catch (error) {
          lastError = error;
          continue;
        }
        if (!host.isCurrent()) return host.currentOrIdle(start.stable);
        const found = snapshotTaskId(snapshot);
        if (target && found !== target) {
          lastError = new Error(`Snapshot task ${found ?? "none"} does not match ${target ?? "none"}`);
          snapshot = null;
          continue;
        }
      }
      const taskId = snapshotTaskId(snapshot);
      const status = snapshot.task?.status || snapshot.projection?.status || "idle";
      conv.recoveringTaskId = taskId;
      conv.handoffSourceTaskId = taskId && isTerminalStatus(status) ? taskId : null;
      host.dropStaleCandidate(taskId);
      const previous = host.session() ?? start.previous;
      const bootstrap = host.bootstrap();
      let result: { session: ConversationSession; gap: SequenceGap | null };
      try {
        result = applyTurnSnapshot({
          conversationId: host.conversationId,
          stableMessages: start.stable,
          previousState: previous,
          snapshot,
          bootstrapEvents: bootstrap,
        });
      } catch (error) {
        lastError = error;
        snapshot = null;
        continue;
      }
      host.logAttach(bootstrap, result.gap, previous, result.session);
      let kept = result.session;
      const reference = host.session() ?? best;
      if (reference && reference.taskId === kept.taskId && reference.lastAppliedSeq > kept.lastAppliedSeq)
        kept = reference;
      best = kept;
      if (kept.taskId !== target) {
        target = kept.taskId;
        conv.recoveringTaskId = target;
      }
      if (result.gap) {
        gap = result.gap;
        snapshot = null;
        continue;
      }
      host.commit(kept);
      return kept;
    }
    const message = lastError
      ? errorText(lastError)
      : gap
        ? `Missing Codex turn event ${gap.expected}`
        : "Codex turn recovery failed";
    return host.fail(message, start.stable);
  } finally {
    if (host.isCurrent()) {
      conv.attaching = false;
      conv.recoveringTaskId = null;
      conv.handoffSourceTaskId = null;
      const session = host.session();
      if (session && session.status !== "recovery_error" && host.bootstrap().length > 0) host.drainLater();
    }
  }
}
