// The page's one receiver of "codex-turn-event". Events of every conversation
// are buffered per task in sequence order; conversations the desktop has
// attached get a live session that the buffered events are drained into
// (text deltas in batches), and a missing sequence number is recovered by
// re-reading the turn snapshot. Every asynchronous step re-checks that the
// conversation's state it started from is still current.
import type { ProjectionMessage } from "../../bridge";
import {
  applyTurnEvents,
  applyTurnSnapshot,
  createIdleSession,
  isTerminalStatus,
  snapshotTaskId,
  type ConversationSession,
  type SequenceGap,
} from "./conversationSession";
import { TURN_FINALIZED, TURN_STARTED, type ConversationTurnSnapshot, type TurnEvent } from "./types";

export const DELTA_DRAIN_DELAY_MS = 80;
const SNAPSHOT_READS = 2;
const RECOVERY_PASSES = 3;
export const TASK_BUFFER_LIMIT = 256;
const TASKS_PER_CONVERSATION = 2;
const DRAIN_PASSES = 2;
export const BUFFERED_CONVERSATION_LIMIT = 32;

const DELTA_METHODS = new Set([
  "item/agentMessage/delta",
  "item/reasoning/textDelta",
  "item/reasoning/summaryTextDelta",
  "item/commandExecution/outputDelta",
  "item/plan/delta",
  "turn/diff/updated",
]);

export interface TurnEventClientState {
  bootstrapBuffer: TurnEvent[];
  conversationSessions: Record<string, ConversationSession>;
}

export interface TurnEventPorts {
  attachTurn(conversationId: string): Promise<ConversationTurnSnapshot>;
  snapshotTurn(conversationId: string): Promise<ConversationTurnSnapshot>;
  onTurnEvent(handler: (event: TurnEvent) => void): Promise<unknown>;
  logTransition?(payload: Record<string, unknown>): void;
}

interface TaskBuffer {
  events: TurnEvent[];
  evictedFloor: number;
  highWatermark: number;
}

interface Candidate {
  candidateTaskId: string;
  sourceTaskId: string | null;
}

interface Conversation {
  token: object;
  buffers: Map<string, TaskBuffer>;
  order: string[];
  attaching: boolean;
  recoveringTaskId: string | null;
  handoffSourceTaskId: string | null;
  candidate: Candidate | null;
  chain: Promise<unknown>;
  attachCounter: number;
  appliedAttach: number;
  drainScheduled: boolean;
  deltaTimer: ReturnType<typeof setTimeout> | null;
}

function newConversation(): Conversation {
  return {
    token: {},
    buffers: new Map(),
    order: [],
    attaching: false,
    recoveringTaskId: null,
    handoffSourceTaskId: null,
    candidate: null,
    chain: Promise.resolve(),
    attachCounter: 0,
    appliedAttach: 0,
    drainScheduled: false,
    deltaTimer: null,
  };
}

function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === "string" ? error : String(error);
}

function isTerminalFinalize(event: TurnEvent): boolean {
  if (event.method !== TURN_FINALIZED) return false;
  const status = (event.params as { status?: unknown } | null)?.status;
  return typeof status === "string" && isTerminalStatus(status);
}

function makeRendererInstanceId(): string {
  try {
    return crypto.randomUUID();
  } catch {
    return `renderer-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  }
}

export class TurnEventClient {
  readonly rendererInstanceId = makeRendererInstanceId();
  private state: TurnEventClientState = { bootstrapBuffer: [], conversationSessions: {} };
  private readonly conversations = new Map<string, Conversation>();
  /** Conversation ids holding buffered events, least recently buffered first (Map order). */
  private readonly bootstrap = new Map<string, TurnEvent[]>();
  private readonly listeners = new Set<() => void>();
  private listening: Promise<void> | null = null;
  private generation = 0;
  private holders = 0;

  constructor(private readonly ports: TurnEventPorts) {}

  // ---- subscription ----

  getSnapshot = (): TurnEventClientState => this.state;

  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  /** Replaces the state object; buffering alone does so without telling the subscribers. */
  private publish(sessions = this.state.conversationSessions, notify = true): void {
    this.state = { bootstrapBuffer: [...this.bootstrap.values()].flat(), conversationSessions: sessions };
    if (notify) for (const listener of [...this.listeners]) listener();
  }

  startListening(): Promise<void> {
    if (!this.listening) {
      this.listening = this.ports
        .onTurnEvent((event) => this.intake(event))
        .then(
          () => undefined,
          (error: unknown) => {
            this.listening = null;
            throw error;
          },
        );
    }
    return this.listening;
  }

  retain(): () => void {
    this.holders += 1;
    this.startListening().catch(() => undefined);
    let released = false;
    return () => {
      if (released) return;
      released = true;
      this.holders -= 1;
      queueMicrotask(() => {
        if (this.holders === 0) this.reset();
      });
    };
  }

  private reset(): void {
    this.generation += 1;
    for (const conv of this.conversations.values()) if (conv.deltaTimer) clearTimeout(conv.deltaTimer);
    this.conversations.clear();
    this.bootstrap.clear();
    this.publish({});
  }

  // ---- intake and buffering ----

  private conversation(conversationId: string): Conversation {
    let conv = this.conversations.get(conversationId);
    if (!conv) {
      conv = newConversation();
      this.conversations.set(conversationId, conv);
    }
    return conv;
  }

  private session(conversationId: string): ConversationSession | undefined {
    return this.state.conversationSessions[conversationId];
  }

  private intake(event: TurnEvent): void {
    if (!event || typeof event.conversationId !== "string" || typeof event.taskId !== "string") return;
    const conversationId = event.conversationId;
    const conv = this.conversation(conversationId);
    const token = conv.token;
    this.buffer(conversationId, conv, event);
    if (this.conversations.get(conversationId)?.token !== token || conv.attaching) return;
    const session = this.session(conversationId);
    if (!session || session.status === "recovery_error") return;
    if (DELTA_METHODS.has(event.method)) {
      if (!conv.deltaTimer)
        conv.deltaTimer = setTimeout(() => {
          conv.deltaTimer = null;
          if (conv.token === token) this.scheduleDrain(conversationId, conv);
        }, DELTA_DRAIN_DELAY_MS);
    } else {
      if (conv.deltaTimer) clearTimeout(conv.deltaTimer);
      conv.deltaTimer = null;
      this.scheduleDrain(conversationId, conv);
    }
  }

  private handoffSource(conv: Conversation, session: ConversationSession | undefined): string | null {
    const recovering = conv.recoveringTaskId;
    if (recovering) {
      const finalized = conv.buffers.get(recovering)?.events.some(isTerminalFinalize) ?? false;
      return recovering === conv.handoffSourceTaskId || finalized ? recovering : null;
    }
    return session?.taskId && isTerminalStatus(session.status) ? session.taskId : null;
  }

  private candidateValid(conv: Conversation, session: ConversationSession | undefined): boolean {
    const c = conv.candidate;
    if (!c) return false;
    return session?.taskId === c.candidateTaskId || this.handoffSource(conv, session) === c.sourceTaskId;
  }

  private dropCandidate(conversationId: string, conv: Conversation): void {
    const c = conv.candidate;
    if (!c) return;
    conv.candidate = null;
    conv.buffers.delete(c.candidateTaskId);
    conv.order = conv.order.filter((t) => t !== c.candidateTaskId);
    this.rebuildBootstrap(conversationId, conv, true);
  }

  private buffer(conversationId: string, conv: Conversation, event: TurnEvent): void {
    const session = this.session(conversationId);
    if (session?.taskId === event.taskId && event.eventSeq <= (session.watermarks[event.taskId]?.seen ?? 0)) return;
    const source = this.handoffSource(conv, session);
    if (conv.candidate && !this.candidateValid(conv, session)) this.dropCandidate(conversationId, conv);
    let newCandidate: Candidate | null = null;
    if (!conv.candidate && event.method === TURN_STARTED && event.eventSeq === 1 && event.taskId !== source)
      newCandidate = { candidateTaskId: event.taskId, sourceTaskId: source };

    let buffer = conv.buffers.get(event.taskId);
    if (!buffer) {
      if (conv.order.length >= TASKS_PER_CONVERSATION) {
        const candidateTask = (conv.candidate ?? newCandidate)?.candidateTaskId;
        let victim = conv.order.find(
          (t) => t !== conv.recoveringTaskId && t !== candidateTask && t !== session?.taskId,
        );
        if (
          !victim &&
          session?.taskId &&
          conv.order.includes(session.taskId) &&
          event.method === TURN_STARTED &&
          event.eventSeq === 1 &&
          session.taskId !== conv.recoveringTaskId &&
          isTerminalStatus(session.status)
        )
          victim = session.taskId;
        if (!victim) return;
        conv.buffers.delete(victim);
        conv.order = conv.order.filter((t) => t !== victim);
      }
      buffer = { events: [], evictedFloor: 0, highWatermark: 0 };
      conv.buffers.set(event.taskId, buffer);
      conv.order.push(event.taskId);
    }
    if (event.eventSeq <= buffer.evictedFloor || buffer.events.some((e) => e.eventSeq === event.eventSeq)) return;
    buffer.events.push(event);
    buffer.events.sort((a, b) => a.eventSeq - b.eventSeq);
    if (buffer.events.length > TASK_BUFFER_LIMIT) {
      const dropped = buffer.events.splice(0, buffer.events.length - TASK_BUFFER_LIMIT);
      buffer.evictedFloor = dropped[dropped.length - 1].eventSeq;
    }
    buffer.highWatermark = Math.max(buffer.highWatermark, event.eventSeq);
    if (!this.bootstrap.has(conversationId) && this.bootstrap.size >= BUFFERED_CONVERSATION_LIMIT)
      this.evictOne(conversationId);
    if (newCandidate) conv.candidate = newCandidate;
    this.rebuildBootstrap(conversationId, conv, true);
  }

  private evictOne(except: string): void {
    const ids = [...this.bootstrap.keys()].filter((id) => id !== except);
    const quiet = ids.find((id) => {
      const conv = this.conversations.get(id);
      return !this.session(id) && !conv?.attaching && !conv?.recoveringTaskId;
    });
    const victim = quiet ?? ids[0];
    if (victim === undefined) return;
    const conv = this.conversations.get(victim);
    if (conv?.deltaTimer) clearTimeout(conv.deltaTimer);
    this.bootstrap.delete(victim);
    if (this.session(victim)) {
      const fresh = newConversation();
      this.conversations.set(victim, fresh);
    } else {
      this.conversations.delete(victim);
    }
  }

  /** Rewrites the conversation's part of the bootstrap buffer; true when it changed. */
  private rebuildBootstrap(conversationId: string, conv: Conversation, silent: boolean): boolean {
    const events = conv.order.flatMap((t) => conv.buffers.get(t)?.events ?? []);
    const before = this.bootstrap.get(conversationId) ?? [];
    const changed = before.length !== events.length || before.some((e, i) => e !== events[i]);
    this.bootstrap.delete(conversationId);
    if (events.length === 0) conv.order = conv.order.filter((t) => conv.buffers.has(t));
    else this.bootstrap.set(conversationId, events);
    if (changed) this.publish(this.state.conversationSessions, !silent);
    return changed;
  }

  private bootstrapOf(conversationId: string): TurnEvent[] {
    return this.bootstrap.get(conversationId) ?? [];
  }

  // ---- sessions ----

  private commit(conversationId: string, conv: Conversation, session: ConversationSession): void {
    if (conv.candidate?.candidateTaskId === session.taskId) conv.candidate = null;
    const sessions = { ...this.state.conversationSessions, [conversationId]: session };
    if (session.taskId) {
      const seen = session.watermarks[session.taskId]?.seen ?? 0;
      const buffer = conv.buffers.get(session.taskId);
      if (buffer) {
        buffer.events = buffer.events.filter((e) => e.eventSeq > seen);
        buffer.evictedFloor = Math.max(buffer.evictedFloor, seen);
        if (buffer.events.length === 0) {
          conv.buffers.delete(session.taskId);
          conv.order = conv.order.filter((t) => t !== session.taskId);
        }
      }
      this.rebuildBootstrap(conversationId, conv, true);
    }
    this.publish(sessions);
  }

  private isCurrent(conversationId: string, token: object, generation: number): boolean {
    return this.generation === generation && this.conversations.get(conversationId)?.token === token;
  }

  private currentOrIdle(conversationId: string, stable: ProjectionMessage[]): ConversationSession {
    return this.session(conversationId) ?? createIdleSession(conversationId, stable);
  }

  private setRecoveryError(
    conversationId: string,
    conv: Conversation,
    error: unknown,
    stable: ProjectionMessage[],
  ): ConversationSession {
    if (this.conversations.get(conversationId) !== conv) return this.currentOrIdle(conversationId, stable);
    if (conv.candidate) this.dropCandidate(conversationId, conv);
    conv.handoffSourceTaskId = null;
    const session: ConversationSession = {
      ...this.currentOrIdle(conversationId, stable),
      status: "recovery_error",
      recoveryError: errorText(error),
    };
    this.commit(conversationId, conv, session);
    return session;
  }

  private enqueue<T>(conv: Conversation, job: () => Promise<T>): Promise<T> {
    const run = conv.chain.then(job, job);
    conv.chain = run.catch(() => undefined);
    return run;
  }

  private scheduleDrain(conversationId: string, conv: Conversation): void {
    if (conv.drainScheduled) return;
    conv.drainScheduled = true;
    const token = conv.token;
    const generation = this.generation;
    void this.enqueue(conv, async () => {
      conv.drainScheduled = false;
      if (this.isCurrent(conversationId, token, generation)) await this.drain(conversationId, conv, token, generation);
    });
  }

  private async drain(conversationId: string, conv: Conversation, token: object, generation: number): Promise<void> {
    for (let pass = 0; pass < DRAIN_PASSES; pass++) {
      const session = this.session(conversationId);
      const events = this.bootstrapOf(conversationId);
      if (!session || session.status === "recovery_error" || events.length === 0) return;
      let result: { session: ConversationSession; gap: SequenceGap | null };
      try {
        result = applyTurnEvents(session, events);
      } catch (error) {
        this.setRecoveryError(conversationId, conv, error, session.stableMessages);
        return;
      }
      this.logTransition("drain", conversationId, events, result.gap, session, result.session);
      if (result.gap) {
        await this.recover(conversationId, conv, token, generation, {
          snapshot: null,
          target: session.taskId,
          previous: session,
          stable: session.stableMessages,
        });
        return;
      }
      this.commit(conversationId, conv, result.session);
      const next = result.session;
      if (
        next.taskId === session.taskId &&
        next.lastAppliedSeq === session.lastAppliedSeq &&
        next.status === session.status &&
        next.queuePaused === session.queuePaused
      )
        return;
    }
  }

  private async recover(
    conversationId: string,
    conv: Conversation,
    token: object,
    generation: number,
    start: {
      snapshot: ConversationTurnSnapshot | null;
      target: string | null;
      previous: ConversationSession | null;
      stable: ProjectionMessage[];
    },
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
            snapshot = await this.ports.snapshotTurn(conversationId);
          } catch (error) {
            lastError = error;
            continue;
          }
          if (!this.isCurrent(conversationId, token, generation))
            return this.currentOrIdle(conversationId, start.stable);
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
        if (
          conv.candidate &&
          conv.candidate.candidateTaskId !== taskId &&
          !this.candidateValid(conv, this.session(conversationId))
        )
          this.dropCandidate(conversationId, conv);
        const previous = this.session(conversationId) ?? start.previous;
        const bootstrap = this.bootstrapOf(conversationId);
        let result: { session: ConversationSession; gap: SequenceGap | null };
        try {
          result = applyTurnSnapshot({
            conversationId,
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
        this.logTransition("attach", conversationId, bootstrap, result.gap, previous, result.session);
        let kept = result.session;
        const reference = this.session(conversationId) ?? best;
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
        this.commit(conversationId, conv, kept);
        return kept;
      }
      const message = lastError
        ? errorText(lastError)
        : gap
          ? `Missing Codex turn event ${gap.expected}`
          : "Codex turn recovery failed";
      return this.setRecoveryError(conversationId, conv, message, start.stable);
    } finally {
      if (this.isCurrent(conversationId, token, generation)) {
        conv.attaching = false;
        conv.recoveringTaskId = null;
        conv.handoffSourceTaskId = null;
        const session = this.session(conversationId);
        if (session && session.status !== "recovery_error" && this.bootstrapOf(conversationId).length > 0)
          this.scheduleDrain(conversationId, conv);
      }
    }
  }

  // ---- the desktop page's operations ----

  /**
   * Attaches to the conversation's turn over `stableMessages`. With `keepCurrent`
   * the list is a view the caller took earlier: the session's stable messages
   * at the moment the snapshot is applied stay, and only messages they lack are
   * added, so a slower attach never undoes a newer one's stored messages.
   */
  async attachConversation(
    conversationId: string,
    stableMessages: ProjectionMessage[],
    { keepCurrent = false }: { keepCurrent?: boolean } = {},
  ): Promise<ConversationSession> {
    const generation = this.generation;
    const conv = this.conversation(conversationId);
    const number = ++conv.attachCounter;
    const token = conv.token;
    await this.startListening();
    if (!this.isCurrent(conversationId, token, generation)) return this.currentOrIdle(conversationId, stableMessages);
    conv.attaching = true;
    let snapshot: ConversationTurnSnapshot | null = null;
    let failure: unknown = null;
    try {
      snapshot = await this.ports.attachTurn(conversationId);
    } catch (error) {
      failure = error ?? "attach failed";
    }
    return this.enqueue(conv, async () => {
      const current = keepCurrent ? this.session(conversationId)?.stableMessages : undefined;
      if (current) {
        const known = new Set(current.map((m) => m.id));
        stableMessages = [...current, ...stableMessages.filter((m) => !known.has(m.id))];
      }
      if (!this.isCurrent(conversationId, token, generation) || conv.appliedAttach > number)
        return this.currentOrIdle(conversationId, stableMessages);
      if (failure !== null || !snapshot) {
        const session = this.setRecoveryError(conversationId, conv, failure, stableMessages);
        conv.appliedAttach = number;
        conv.attaching = false;
        conv.recoveringTaskId = null;
        return session;
      }
      const session = await this.recover(conversationId, conv, token, generation, {
        snapshot,
        target: snapshotTaskId(snapshot),
        previous: null,
        stable: stableMessages,
      });
      conv.appliedAttach = Math.max(conv.appliedAttach, number);
      return session;
    });
  }

  markHydrated({ conversationId, hydratedEventSeq }: { conversationId: string; hydratedEventSeq: number }): void {
    const conv = this.conversations.get(conversationId);
    const session = this.session(conversationId);
    if (!conv || !session) return;
    for (const taskId of [...conv.buffers.keys()]) if (taskId !== session.taskId) conv.buffers.delete(taskId);
    const buffer = session.taskId ? conv.buffers.get(session.taskId) : undefined;
    if (buffer && session.taskId) {
      buffer.events = buffer.events.filter((e) => e.eventSeq > hydratedEventSeq);
      buffer.evictedFloor = Math.max(buffer.evictedFloor, hydratedEventSeq);
      if (buffer.events.length === 0) conv.buffers.delete(session.taskId);
    }
    if (conv.candidate && !conv.buffers.has(conv.candidate.candidateTaskId)) conv.candidate = null;
    conv.handoffSourceTaskId = null;
    conv.order = conv.order.filter((t) => conv.buffers.has(t));
    this.rebuildBootstrap(conversationId, conv, false);
  }

  private logTransition(
    source: "attach" | "drain",
    conversationId: string,
    events: TurnEvent[],
    gap: SequenceGap | null,
    before: ConversationSession | null,
    after: ConversationSession,
  ): void {
    if (!this.ports.logTransition) return;
    const lifecycle = events.filter(
      (e) => e.method === TURN_FINALIZED || (e.method === TURN_STARTED && e.eventSeq === 1),
    );
    if (lifecycle.length === 0) return;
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
    this.ports.logTransition({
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
    });
  }
}
