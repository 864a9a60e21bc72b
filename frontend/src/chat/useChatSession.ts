// The chat actions behind the open conversation: attaching it to its live
// turn session, taking the session's messages into the conversation's list,
// sending (or queueing) a message, editing and removing queued messages,
// resuming a paused queue, stopping a turn and re-reading the stored messages
// once a turn has finished.
import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import {
  errorMessageOf,
  invokeAfterLanguageSync,
  type CodexSkillReference,
  type GatewayModel,
  type ProjectionMessage,
  type ProjectRecord,
} from "../bridge";
import type { ChatAttachment } from "./attachments/attachmentKinds";
import { recordAttachmentManifest } from "./attachments/attachmentManifest";
import { isAlreadyStartedError, REFRESH_ATTEMPTS, refreshDelay } from "./turnRules";
import { codexApi } from "./turn/codexApi";
import { shallowEqual } from "../shared/externalStore";
import {
  durableActivityMissing,
  isActiveStatus,
  isTerminalStatus,
  type ConversationSession,
} from "./turn/conversationSession";
import { useTurnEventClient, useTurnEventState } from "./turn/TurnEventProvider";
import type { TurnEventClientState } from "./turn/turnEventClient";
import type { useConversationPersistence } from "./useConversationPersistence";

export type RecoveryStatus =
  | { status: "idle" }
  | { status: "reconnecting" }
  | { status: "failed"; error: string }
  | { status: "completed" }
  | { status: "finalization_failed" };

export interface QueuedDraft {
  id: string;
  clientRequestId: string;
  content: string;
  attachments: ChatAttachment[];
  createdAt: number;
  status: "queued" | "paused";
}

export const CANCEL_SETTLE_TIMEOUT_MS = 30_000;
const CANCEL_SETTLE_POLL_MS = 100;
type Persistence = ReturnType<typeof useConversationPersistence>;

export function modelConfigOf(model: GatewayModel | undefined) {
  if (!model?.modelName) return null;
  return {
    provider: model.provider,
    ...(model.displayName?.trim() ? { displayName: model.displayName.trim() } : {}),
    modelName: model.modelName,
    baseUrl: model.baseUrl.replace(/\/+$/, ""),
    apiKey: "",
  };
}

function newRequestId(): string {
  try {
    return crypto.randomUUID();
  } catch {
    return `req-${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  }
}

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

function draftAttachments(json: string | null | undefined): ChatAttachment[] {
  try {
    const list: unknown = JSON.parse(json ?? "[]");
    return Array.isArray(list)
      ? list.filter((a): a is ChatAttachment => typeof a?.name === "string" && typeof a?.path === "string")
      : [];
  } catch {
    return [];
  }
}

/** What the desktop shows of a conversation's session; it changes far less often than the streamed messages. */
export type SessionSummary = Pick<
  ConversationSession,
  "taskId" | "status" | "pendingMessages" | "queuePaused" | "persistenceWarning" | "recoveryError"
> & { streaming: boolean };

function summaryOf(session: ConversationSession | undefined): SessionSummary | undefined {
  if (!session) return undefined;
  const { taskId, status, pendingMessages, queuePaused, persistenceWarning, recoveryError } = session;
  return {
    taskId,
    status,
    pendingMessages,
    queuePaused,
    persistenceWarning,
    recoveryError,
    streaming: Boolean(session.streamingAssistant),
  };
}

const sameSummary = (a: SessionSummary | undefined, b: SessionSummary | undefined) =>
  a === b || (a !== undefined && b !== undefined && shallowEqual(a, b));

export function queuedDraftsOf(
  session: Pick<ConversationSession, "pendingMessages" | "queuePaused"> | undefined,
): QueuedDraft[] {
  if (!session) return [];
  return session.pendingMessages
    .filter((p) => p.status === "queued")
    .map((p) => ({
      id: p.id,
      clientRequestId: p.clientRequestId,
      content: p.content,
      attachments: draftAttachments(p.attachmentsJson),
      createdAt: Date.parse(p.createdAt) || 0,
      status: session.queuePaused ? ("paused" as const) : ("queued" as const),
    }))
    .sort((a, b) => a.createdAt - b.createdAt);
}

export function useChatSession({
  conversationId,
  project,
  persistence,
  model,
  workflowSkillPath,
  threadId,
  onThreadRecovered,
}: {
  conversationId: string | null;
  project: ProjectRecord | null;
  persistence: Persistence;
  model: GatewayModel | undefined;
  workflowSkillPath: string | null;
  /** The agent thread the open conversation continues, when it has one. */
  threadId: string | null;
  /** The thread of the open conversation was recovered; its record may have changed. */
  onThreadRecovered(conversationId: string): void;
}) {
  const { t } = useTranslation();
  const turn = useTurnEventClient();
  const client = turn?.client;
  const [recovery, setRecovery] = useState<RecoveryStatus>({ status: "idle" });
  const [retryKey, setRetryKey] = useState(0);
  const selectSummary = useCallback(
    (state: TurnEventClientState) => summaryOf(conversationId ? state.conversationSessions[conversationId] : undefined),
    [conversationId],
  );
  const session = useTurnEventState(selectSummary, sameSummary);
  const { messageStore, setConversationMessages, loadedOlderMessageIdsRef, loadConversationMessagesForRecovery } =
    persistence;
  const cancelling = useRef(new Map<string, Promise<void>>());
  // Conversations whose turn was stopped: attached again before their next send.
  const cancelledSinceSend = useRef(new Set<string>());
  const liveSession = useCallback((id: string) => client?.getSnapshot().conversationSessions[id], [client]);

  // Every session the client publishes replaces its conversation's list; pages the user loaded stay in front.
  // This runs outside rendering, so a streamed delta reaches only the transcript that shows the list.
  useEffect(() => {
    if (!client) return;
    const applied = new Map<string, ConversationSession>();
    let running = false;
    let again = false;
    const apply = () => {
      for (const [id, s] of Object.entries(client.getSnapshot().conversationSessions)) {
        if (applied.get(id) === s) continue;
        applied.set(id, s);
        setConversationMessages((all) => {
          const olderIds = loadedOlderMessageIdsRef.current.get(id);
          const sessionIds = new Set(s.messages.map((m) => m.id));
          const older = (all[id] ?? []).filter((m) => olderIds?.has(m.id) && !sessionIds.has(m.id));
          return { ...all, [id]: [...older, ...s.messages] };
        });
        client.markHydrated({ conversationId: id, hydratedEventSeq: s.lastAppliedSeq });
      }
    };
    const sync = () => {
      if (running) {
        again = true;
        return;
      }
      running = true;
      try {
        do {
          again = false;
          apply();
        } while (again);
      } finally {
        running = false;
      }
    };
    sync();
    return client.subscribe(sync);
  }, [client, setConversationMessages, loadedOlderMessageIdsRef]);

  const showRecoveryOf = useCallback(
    (s: SessionSummary) => {
      if (s.status === "recovery_error")
        setRecovery({ status: "failed", error: s.recoveryError || t("agent.desktop.recovery.unknownError") });
      else setRecovery((r) => (r.status === "finalization_failed" && s.streaming ? r : { status: "completed" }));
    },
    [t],
  );
  useEffect(() => {
    if (session) showRecoveryOf(session);
  }, [session, showRecoveryOf]);

  const attachConversation = turn?.attachConversation;
  const attach = useCallback(
    async (id: string, stable: ProjectionMessage[], keepCurrent = false) => {
      if (!attachConversation) throw new Error(t("agent.desktop.recovery.attachUnavailable"));
      return attachConversation(id, stable, { keepCurrent });
    },
    [attachConversation, t],
  );

  const projectPath = project?.path ?? null;
  const recoverThread = useRef({ threadId, projectPath, onThreadRecovered });
  useEffect(() => {
    recoverThread.current = { threadId, projectPath, onThreadRecovered };
  });

  // Opening a conversation: stored messages first, then the live session over them.
  useEffect(() => {
    if (!conversationId) return;
    let live = true;
    setRecovery({ status: "reconnecting" });
    void (async () => {
      const stable = await loadConversationMessagesForRecovery(conversationId);
      if (!live) return;
      if (!stable) {
        setRecovery({ status: "failed", error: t("agent.desktop.recovery.stableMessagesUnavailable") });
        console.warn("[AgentDesktopPage] Failed to attach Codex turn", "stored messages unavailable");
        return;
      }
      try {
        const attached = await attach(conversationId, stable);
        // Attaching may leave the summary as it was, so the effect above would not clear the banner.
        if (live) showRecoveryOf(summaryOf(attached)!);
      } catch (error) {
        if (live) setRecovery({ status: "failed", error: errorMessageOf(error) });
        console.warn("[AgentDesktopPage] Failed to attach Codex turn", error);
      }
      // The agent's thread is brought back in the background, so that the next turn resumes it.
      const thread = recoverThread.current;
      if (live && thread.threadId && thread.projectPath) {
        invokeAfterLanguageSync("codex_conversation_recover", { conversationId, cwd: thread.projectPath })
          .then(() => thread.onThreadRecovered(conversationId))
          .catch((error) => console.warn("[AgentDesktopPage] Failed to recover Codex thread", error));
      }
    })();
    return () => {
      live = false;
    };
  }, [conversationId, retryKey, attach, loadConversationMessagesForRecovery, showRecoveryOf, t]);

  // A finished turn: the stored messages replace the live ones once the store holds them.
  const refreshed = useRef(new Set<string>());
  useEffect(() => {
    if (!conversationId || !session?.taskId || !isTerminalStatus(session.status)) return;
    const key = `${conversationId}:${session.taskId}:${session.status}`;
    if (refreshed.current.has(key)) return;
    refreshed.current.add(key);
    let live = true;
    void (async () => {
      // Until the store holds the turn; after six failures the tries slow down but go on.
      for (let failures = 1; live; failures++) {
        try {
          const stored = await loadConversationMessagesForRecovery(conversationId, true);
          if (!stored || stored.length === 0) throw new Error("Durable Codex messages are not available yet");
          const shown = liveSession(conversationId);
          if (shown && durableActivityMissing(shown, stored))
            throw new Error("Durable Codex activity is not available yet");
          const next = await attach(conversationId, stored);
          if (next.streamingAssistant) throw new Error("Durable Codex assistant is not available yet");
          return;
        } catch (error) {
          if (failures === 1 || failures === REFRESH_ATTEMPTS)
            console.warn("[AgentDesktopPage] Failed to refresh finalized Codex messages", error);
          if (failures === REFRESH_ATTEMPTS && live) setRecovery({ status: "finalization_failed" });
          await sleep(refreshDelay(failures));
        }
      }
    })();
    return () => {
      live = false;
    };
  }, [conversationId, session?.taskId, session?.status, attach, loadConversationMessagesForRecovery, liveSession]);

  const stableOf = useCallback(
    (id: string) => liveSession(id)?.stableMessages ?? messageStore.get()[id] ?? [],
    [liveSession, messageStore],
  );

  /** Attaches again until the cancelled turn has settled; a paused queue with nothing waiting is resumed. */
  const settleAfterCancel = useCallback(
    async (id: string) => {
      const deadline = Date.now() + CANCEL_SETTLE_TIMEOUT_MS;
      while (Date.now() < deadline) {
        const s = await attach(id, stableOf(id), true);
        if (!isActiveStatus(s.status)) {
          if (s.queuePaused && s.pendingMessages.length === 0) {
            await codexApi.resumePendingQueue(id);
            await attach(id, stableOf(id), true);
          }
          return;
        }
        await sleep(CANCEL_SETTLE_POLL_MS);
      }
      throw new Error(t("agent.desktop.taskCancelWaitTimeout", "任务已收到停止请求，但尚未完成收尾，请稍后重试。"));
    },
    [attach, stableOf, t],
  );

  /** Stops the conversation's turn (the active one when the conversation's own cancel finds none) and waits for it to settle. */
  const stop = useCallback(
    async (id: string) => {
      const running = cancelling.current.get(id);
      if (running) return running;
      const run = (async () => {
        if (!(await codexApi.cancelConversation(id))) await codexApi.cancelActive();
        await settleAfterCancel(id);
        cancelledSinceSend.current.add(id);
      })();
      cancelling.current.set(
        id,
        run.catch(() => undefined),
      );
      try {
        await run;
      } finally {
        cancelling.current.delete(id);
      }
    },
    [settleAfterCancel],
  );

  /** Sends into a conversation; while a turn runs the native side queues the message. */
  const send = useCallback(
    async (
      id: string,
      content: string,
      attachments: ChatAttachment[],
      cwd: string,
      selectedSkills: CodexSkillReference[] = [],
      workflowPath: string | null = workflowSkillPath,
    ) => {
      const pendingCancel = cancelling.current.get(id);
      await pendingCancel;
      let current = liveSession(id);
      if (pendingCancel || cancelledSinceSend.current.has(id)) {
        current = await attach(id, stableOf(id), true);
        cancelledSinceSend.current.delete(id);
      }
      if (current && current.queuePaused && current.pendingMessages.length === 0 && !isActiveStatus(current.status)) {
        await codexApi.resumePendingQueue(id);
        current = await attach(id, stableOf(id), true);
        if (current.queuePaused && current.pendingMessages.length === 0 && !isActiveStatus(current.status))
          throw new Error(t("agent.desktop.queueResumeFailed", "会话队列尚未恢复，请稍后重试。"));
      }
      const result = await codexApi.submitTurn({
        conversationId: id,
        cwd,
        content,
        attachments,
        model: model?.modelName ?? null,
        workflowSkillPath: workflowPath,
        selectedSkills,
        modelConfig: modelConfigOf(model),
        clientRequestId: newRequestId(),
      });
      const stable = stableOf(id);
      await attach(
        id,
        stable.some((m) => m.id === result.userMessage.id) ? stable : [...stable, result.userMessage],
        true,
      );
      if (project && attachments.length > 0)
        void recordAttachmentManifest(attachments, {
          projectId: project.id,
          projectPath: project.path,
          conversationId: id,
          messageId: result.userMessage.id,
          taskId: result.taskId,
          transport: "codex",
        });
      return result;
    },
    [liveSession, attach, stableOf, model, workflowSkillPath, project, t],
  );

  const queueAction = useCallback(
    async (action: () => Promise<unknown>) => {
      if (!conversationId) return;
      try {
        await action();
      } catch (error) {
        const text = errorMessageOf(error);
        throw new Error(isAlreadyStartedError(text) ? t("agent.desktop.queuedDraft.alreadyStarted") : text, {
          cause: error,
        });
      } finally {
        await attach(conversationId, stableOf(conversationId), true).catch(() => undefined);
      }
    },
    [conversationId, attach, stableOf, t],
  );

  return {
    session,
    recovery,
    retry: () => setRetryKey((k) => k + 1),
    runningTaskId: session?.taskId && isActiveStatus(session.status) ? session.taskId : null,
    queuedDrafts: queuedDraftsOf(session),
    send,
    stop,
    /** The conversations whose agent turn runs now. */
    runningTurns: (): string[] =>
      Object.values(client?.getSnapshot().conversationSessions ?? {})
        .filter((s) => s.taskId && isActiveStatus(s.status))
        .map((s) => s.conversationId),
    removeQueued: (clientRequestId: string) => queueAction(() => codexApi.cancelPendingMessage(clientRequestId)),
    updateQueued: (
      clientRequestId: string,
      content: string,
      attachments: ChatAttachment[],
      selectedSkills: CodexSkillReference[] = [],
    ) =>
      queueAction(() =>
        codexApi.updatePendingMessage({
          clientRequestId,
          content,
          attachments,
          model: model?.modelName ?? null,
          modelConfig: modelConfigOf(model),
          workflowSkillPath,
          selectedSkills,
        }),
      ),
    resumeQueue: () => queueAction(() => codexApi.resumePendingQueue(conversationId ?? "")),
  };
}
export type ChatSession = ReturnType<typeof useChatSession>;
