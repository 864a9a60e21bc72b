// The page's one receiver of "codex-turn-event". Events of every conversation
// are buffered per task in sequence order; conversations the desktop has
// attached get a live session that the buffered events are drained into
// (text deltas in batches), and a missing sequence number is recovered by
// re-reading the turn snapshot. Every asynchronous step re-checks that the
// conversation's state it started from is still current.
import type { ProjectionMessage } from "../../bridge";
import {
  applyTurnEvents,
  createIdleSession,
  isTerminalStatus,
  snapshotTaskId,
  type ConversationSession,
  type SequenceGap,
} from "./conversationSession";
import { DeltaBatcher } from "./deltaBatcher";
import { errorText, recoverTurn, type RecoveryStart } from "./gapRecovery";
import { TaskBuffers } from "./taskBuffers";
import { transitionLogPayload } from "./turnTransitionLog";
import { TURN_FINALIZED, TURN_STARTED, type ConversationTurnSnapshot, type TurnEvent } from "./types";

const TASKS_PER_CONVERSATION = 2;
const DRAIN_PASSES = 2;
export const BUFFERED_CONVERSATION_LIMIT = 32;
export { DELTA_DRAIN_DELAY_MS } from "./deltaBatcher";
export { TASK_BUFFER_LIMIT } from "./taskBuffers";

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

interface Candidate {
  candidateTaskId: string;
  sourceTaskId: string | null;
}

interface Conversation {
  token: object;
  tasks: TaskBuffers;
  attaching: boolean;
  recoveringTaskId: string | null;
  handoffSourceTaskId: string | null;
  candidate: Candidate | null;
  chain: Promise<unknown>;
  attachCounter: number;
  appliedAttach: number;
  drainScheduled: boolean;
  deltas: DeltaBatcher;
}

function newConversation(drain: (conv: Conversation) => void): Conversation {
  const conv: Conversation = {
    token: {},
    tasks: new TaskBuffers(),
    attaching: false,
    recoveringTaskId: null,
    handoffSourceTaskId: null,
    candidate: null,
    chain: Promise.resolve(),
    attachCounter: 0,
    appliedAttach: 0,
    drainScheduled: false,
    deltas: new DeltaBatcher(() => drain(conv)),
  };
  return conv;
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
    for (const conv of this.conversations.values()) conv.deltas.cancel();
    this.conversations.clear();
    this.bootstrap.clear();
    this.publish({});
  }

  // ---- intake and buffering ----

  private conversation(conversationId: string): Conversation {
    let conv = this.conversations.get(conversationId);
    if (!conv) {
      conv = this.freshConversation(conversationId);
      this.conversations.set(conversationId, conv);
    }
    return conv;
  }

  private freshConversation(conversationId: string): Conversation {
    return newConversation((conv) => this.scheduleDrain(conversationId, conv));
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
    conv.deltas.onEvent(event.method);
  }

  private handoffSource(conv: Conversation, session: ConversationSession | undefined): string | null {
    const recovering = conv.recoveringTaskId;
    if (recovering) {
      const finalized = conv.tasks.taskEvents(recovering).some(isTerminalFinalize);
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
    conv.tasks.delete(c.candidateTaskId);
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

    if (!conv.tasks.has(event.taskId)) {
      if (conv.tasks.tasks.length >= TASKS_PER_CONVERSATION) {
        const candidateTask = (conv.candidate ?? newCandidate)?.candidateTaskId;
        let victim = conv.tasks.tasks.find(
          (t) => t !== conv.recoveringTaskId && t !== candidateTask && t !== session?.taskId,
        );
        if (
          !victim &&
          session?.taskId &&
          conv.tasks.has(session.taskId) &&
          event.method === TURN_STARTED &&
          event.eventSeq === 1 &&
          session.taskId !== conv.recoveringTaskId &&
          isTerminalStatus(session.status)
        )
          victim = session.taskId;
        if (!victim) return;
        conv.tasks.delete(victim);
      }
      conv.tasks.open(event.taskId);
    }
    if (!conv.tasks.add(event)) return;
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
    conv?.deltas.cancel();
    this.bootstrap.delete(victim);
    if (this.session(victim)) {
      this.conversations.set(victim, this.freshConversation(victim));
    } else {
      this.conversations.delete(victim);
    }
  }

  /** Rewrites the conversation's part of the bootstrap buffer; true when it changed. */
  private rebuildBootstrap(conversationId: string, conv: Conversation, silent: boolean): boolean {
    const events = conv.tasks.events();
    const before = this.bootstrap.get(conversationId) ?? [];
    const changed = before.length !== events.length || before.some((e, i) => e !== events[i]);
    this.bootstrap.delete(conversationId);
    if (events.length > 0) this.bootstrap.set(conversationId, events);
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
      conv.tasks.trimThrough(session.taskId, session.watermarks[session.taskId]?.seen ?? 0);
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
      this.log(transitionLogPayload("drain", conversationId, events, result.gap, session, result.session));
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

  /** Reads the turn's snapshot again until it applies without a gap; see recoverTurn. */
  private recover(
    conversationId: string,
    conv: Conversation,
    token: object,
    generation: number,
    start: RecoveryStart,
  ): Promise<ConversationSession> {
    return recoverTurn(
      {
        conversationId,
        snapshotTurn: () => this.ports.snapshotTurn(conversationId),
        isCurrent: () => this.isCurrent(conversationId, token, generation),
        session: () => this.session(conversationId),
        currentOrIdle: (stable) => this.currentOrIdle(conversationId, stable),
        dropStaleCandidate: (taskId) => {
          if (
            conv.candidate &&
            conv.candidate.candidateTaskId !== taskId &&
            !this.candidateValid(conv, this.session(conversationId))
          )
            this.dropCandidate(conversationId, conv);
        },
        bootstrap: () => this.bootstrapOf(conversationId),
        logAttach: (events, gap, before, after) =>
          this.log(transitionLogPayload("attach", conversationId, events, gap, before, after)),
        commit: (session) => this.commit(conversationId, conv, session),
        fail: (error, stable) => this.setRecoveryError(conversationId, conv, error, stable),
        drainLater: () => this.scheduleDrain(conversationId, conv),
      },
      conv,
      start,
    );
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
    conv.tasks.keepOnly(session.taskId);
    if (session.taskId) conv.tasks.trimThrough(session.taskId, hydratedEventSeq);
    if (conv.candidate && !conv.tasks.has(conv.candidate.candidateTaskId)) conv.candidate = null;
    conv.handoffSourceTaskId = null;
    this.rebuildBootstrap(conversationId, conv, false);
  }

  private log(payload: Record<string, unknown> | null): void {
    if (payload) this.ports.logTransition?.(payload);
  }
}
