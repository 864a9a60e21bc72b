// Saves composer drafts 350 ms after the last change, one save at a time per
// scope, and never the same content twice in a row.

export const DRAFT_SAVE_DELAY_MS = 350;

export interface DraftScope {
  projectId: string;
  conversationId: string | null;
}

export type SaveDraft = (scope: DraftScope, content: string) => Promise<unknown>;

export function draftScopeKey(scope: DraftScope): string {
  return JSON.stringify([scope.projectId, scope.conversationId ?? null]);
}

interface ScopeState {
  scope: DraftScope;
  content: string;
  revision: number;
  savedRevision: number;
  savedContent: string | null;
  timer: ReturnType<typeof setTimeout> | null;
  /** When the save is due (Date.now()); the timer may be set for earlier. */
  dueAt: number;
  draining: Promise<void> | null;
}

export interface DraftWriter {
  schedule(scope: DraftScope, content: string): void;
  flush(scope: DraftScope): Promise<void>;
  flushProject(projectId: string): Promise<void>;
  saveNow(scope: DraftScope, content: string): Promise<void>;
  /** Saves every scope's pending draft, all begun at once: a page about to go sends them before it is gone. */
  flushAll(): Promise<void>;
  /** Whether a draft given has not been saved yet. */
  pending(): boolean;
  forget(scope: DraftScope): void;
  /** The text last given for `scope`, saved or not; undefined when none was given since the writer last forgot it. */
  latest(scope: DraftScope): string | undefined;
  forgetProject(projectId: string): void;
}

export function createDraftWriter(save: SaveDraft, delayMs = DRAFT_SAVE_DELAY_MS): DraftWriter {
  const scopes = new Map<string, ScopeState>();

  function stateOf(scope: DraftScope): ScopeState {
    const key = draftScopeKey(scope);
    let state = scopes.get(key);
    if (!state) {
      state = {
        scope,
        content: "",
        revision: 0,
        savedRevision: 0,
        savedContent: null,
        timer: null,
        dueAt: 0,
        draining: null,
      };
      scopes.set(key, state);
    }
    return state;
  }

  function drain(state: ScopeState): Promise<void> {
    if (state.draining) {
      // A second request waits for the running drain, then drains what is left.
      return state.draining.then(() => (state.savedRevision < state.revision ? drain(state) : undefined));
    }
    // Cleared in a later step than the loop ends: with nothing to save the
    // loop finishes without awaiting, and a mark cleared inside it would be
    // set again here, left pointing at a finished drain that every later
    // request would wait on and re-enter without end.
    const draining = (async () => {
      while (state.savedRevision < state.revision) {
        const revision = state.revision;
        const content = state.content;
        if (content !== state.savedContent) await save(state.scope, content);
        state.savedRevision = revision;
        state.savedContent = content;
      }
    })().finally(() => {
      state.draining = null;
    });
    state.draining = draining;
    return draining;
  }

  function arm(state: ScopeState, ms: number): void {
    state.timer = setTimeout(() => {
      const left = state.dueAt - Date.now();
      if (left > 0) return arm(state, left);
      state.timer = null;
      drain(state).catch((error) =>
        console.error("[useConversationDraftWriter] Failed to save draft", {
          projectId: state.scope.projectId,
          conversationId: state.scope.conversationId,
          error,
        }),
      );
    }, ms);
  }

  function stopTimer(state: ScopeState): void {
    if (state.timer) clearTimeout(state.timer);
    state.timer = null;
  }

  const writer: DraftWriter = {
    schedule(scope, content) {
      const state = stateOf(scope);
      state.content = content;
      state.revision += 1;
      // Each key moves the save later; a timer already set waits out the rest
      // rather than being replaced on every key.
      state.dueAt = Date.now() + delayMs;
      if (!state.timer) arm(state, delayMs);
    },
    async flush(scope) {
      const state = scopes.get(draftScopeKey(scope));
      if (!state) return;
      stopTimer(state);
      await drain(state);
    },
    async flushProject(projectId) {
      for (const state of [...scopes.values()])
        if (state.scope.projectId === projectId) await writer.flush(state.scope);
    },
    async saveNow(scope, content) {
      writer.schedule(scope, content);
      await writer.flush(scope);
    },
    async flushAll() {
      await Promise.all([...scopes.values()].map((state) => writer.flush(state.scope)));
    },
    pending() {
      for (const state of scopes.values()) if (state.savedRevision < state.revision) return true;
      return false;
    },
    forget(scope) {
      const key = draftScopeKey(scope);
      const state = scopes.get(key);
      if (state) stopTimer(state);
      scopes.delete(key);
    },
    latest(scope) {
      return scopes.get(draftScopeKey(scope))?.content;
    },
    forgetProject(projectId) {
      for (const state of [...scopes.values()]) if (state.scope.projectId === projectId) writer.forget(state.scope);
    },
  };
  return writer;
}
