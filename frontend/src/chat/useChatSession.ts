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
import { queuedDraftsOf } from "./queuedDrafts";
import { isAlreadyStartedError, QueuedMessageStartedError } from "./turnRules";
import { modelConfigOf, newRequestId } from "./turnInput";
import { codexApi } from "./turn/codexApi";
import { shallowEqual } from "../shared/externalStore";
import { uncheckedText } from "../shared/lib/textKeys";
import { durableActivityMissing, isActiveStatus, type ConversationSession } from "./turn/conversationSession";
import { ENDED_BEFORE_ATTACH, useFinishedTurnRefresh } from "./useFinishedTurnRefresh";
import { useStableCallback } from "../shared/useStableCallback";
import { useTurnEventClient, useTurnEventState } from "./turn/TurnEventProvider";
import type { TurnEventClientState } from "./turn/turnEventClient";
import type { useConversationPersistence } from "./useConversationPersistence";

export type RecoveryStatus =
  | { status: "idle" }
  | { status: "reconnecting" }
  | { status: "failed"; error: string }
  | { status: "completed" }
  | { status: "finalization_failed" };

export const CANCEL_SETTLE_TIMEOUT_MS = 30_000;
const CANCEL_SETTLE_POLL_MS = 100;
type Persistence = ReturnType<typeof useConversationPersistence>;

const sleep = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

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
  // A turn that ended where the page did not see it end (a quick failure on a
  // busy machine, a turn that ended while its new conversation opened): the
  // attach shows no task, so nothing else would read the stored messages
  // that say how it ended.
  const [endedBeforeAttach, setEndedBeforeAttach] = useState<{ conversationId: string; taskId: string } | null>(null);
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

  // Opening a conversation: stored messages first, then the live session over them. The steps read
  // the newest callbacks, so that only another conversation (or a retry) starts them again.
  const openSteps = useStableCallback(async (id: string, isOpen: () => boolean) => {
    const stable = await loadConversationMessagesForRecovery(id);
    if (!isOpen()) return;
    if (!stable) {
      setRecovery({ status: "failed", error: t("agent.desktop.recovery.stableMessagesUnavailable") });
      console.warn("[AgentDesktopPage] Failed to attach Codex turn", "stored messages unavailable");
    } else {
      try {
        const attached = await attach(id, stable);
        // Attaching may leave the summary as it was, so the effect above would not clear the banner.
        if (isOpen()) showRecoveryOf(summaryOf(attached)!);
      } catch (error) {
        if (isOpen()) setRecovery({ status: "failed", error: errorMessageOf(error) });
        console.warn("[AgentDesktopPage] Failed to attach Codex turn", error);
      }
    }
    // The agent's thread is brought back in the background, so that the next turn resumes it; it
    // needs no stored messages.
    if (isOpen() && threadId && projectPath) {
      const recovered = onThreadRecovered;
      invokeAfterLanguageSync("codex_conversation_recover", { conversationId: id, cwd: projectPath })
        .then(() => recovered(id))
        .catch((error) => console.warn("[AgentDesktopPage] Failed to recover Codex thread", error));
    }
  });
  useEffect(() => {
    // A new chat has nothing to open; an opening left unfinished must not hold its sends.
    if (!conversationId) return setRecovery({ status: "idle" });
    let open = true;
    setRecovery({ status: "reconnecting" });
    void openSteps(conversationId, () => open);
    return () => {
      open = false;
    };
  }, [conversationId, retryKey, openSteps]);

  // A turn the open conversation showed running, until its end is seen. An attach that then finds
  // no task at all (the end's events came after its snapshot, or not at all) means the turn ended
  // unseen: only the stored messages tell how.
  const followed = useRef<{ conversationId: string; taskId: string } | null>(null);
  useEffect(() => {
    const taskId = session?.taskId;
    const last = followed.current;
    followed.current =
      conversationId && taskId && session && isActiveStatus(session.status) ? { conversationId, taskId } : null;
    if (!taskId && last?.conversationId === conversationId) setEndedBeforeAttach(last);
  }, [conversationId, session]);

  // A finished turn: the stored messages replace the live ones once the store holds them.
  const unseenEnd = !session?.taskId && endedBeforeAttach?.conversationId === conversationId ? endedBeforeAttach : null;
  useFinishedTurnRefresh(
    conversationId,
    unseenEnd ? unseenEnd.taskId : session?.taskId,
    unseenEnd ? ENDED_BEFORE_ATTACH : session?.status,
    async (id) => {
      const stored = await loadConversationMessagesForRecovery(id, true);
      if (!stored || stored.length === 0) throw new Error("Durable Codex messages are not available yet");
      const shown = liveSession(id);
      if (shown && durableActivityMissing(shown, stored))
        throw new Error("Durable Codex activity is not available yet");
      const next = await attach(id, stored);
      if (next.streamingAssistant) throw new Error("Durable Codex assistant is not available yet");
    },
    () => setRecovery({ status: "finalization_failed" }),
  );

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
      throw new Error(
        uncheckedText(t, "agent.desktop.taskCancelWaitTimeout", {
          defaultValue: "任务已收到停止请求，但尚未完成收尾，请稍后重试。",
        }),
      );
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
          throw new Error(
            uncheckedText(t, "agent.desktop.queueResumeFailed", { defaultValue: "会话队列尚未恢复，请稍后重试。" }),
          );
      }
      const modelConfig = modelConfigOf(model);
      const result = await codexApi.submitTurn({
        conversationId: id,
        cwd,
        content,
        attachments,
        ...(workflowPath ? { workflowSkillPath: workflowPath } : {}),
        selectedSkills,
        ...(modelConfig ? { modelConfig } : {}),
        clientRequestId: newRequestId(),
      });
      const stable = stableOf(id);
      const attached = await attach(
        id,
        stable.some((m) => m.id === result.userMessage.id) ? stable : [...stable, result.userMessage],
        true,
      );
      if (attached.status === "idle" && !attached.taskId)
        setEndedBeforeAttach({ conversationId: id, taskId: result.taskId });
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

  /**
   * A change to a queued message, then the conversation attached again over
   * what the store now holds: a removed message is stored as cancelled and an
   * edited one with its new text, which the session's copies do not know.
   * The native refusal of a message whose turn has started becomes a
   * `QueuedMessageStartedError`.
   */
  const queueAction = useCallback(
    async (id: string, action: () => Promise<unknown>) => {
      try {
        await action();
      } catch (error) {
        throw isAlreadyStartedError(errorMessageOf(error)) ? new QueuedMessageStartedError(error) : error;
      } finally {
        const stored = await loadConversationMessagesForRecovery(id, true).catch(() => undefined);
        await attach(id, stored ?? stableOf(id), !stored).catch(() => undefined);
      }
    },
    [attach, stableOf, loadConversationMessagesForRecovery],
  );

  return {
    session,
    recovery,
    /** The open conversation is being attached to its session. */
    opening: recovery.status === "reconnecting",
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
    removeQueued: (id: string, clientRequestId: string) =>
      queueAction(id, () => codexApi.cancelPendingMessage(clientRequestId)),
    updateQueued: (
      id: string,
      clientRequestId: string,
      content: string,
      attachments: ChatAttachment[],
      selectedSkills: CodexSkillReference[] = [],
    ) =>
      queueAction(id, () => {
        const modelConfig = modelConfigOf(model);
        return codexApi.updatePendingMessage({
          clientRequestId,
          content,
          attachments,
          ...(modelConfig ? { modelConfig } : {}),
          ...(workflowSkillPath ? { workflowSkillPath } : {}),
          selectedSkills,
        });
      }),
    resumeQueue: async (id: string) => {
      try {
        await codexApi.resumePendingQueue(id);
      } finally {
        await attach(id, stableOf(id), true).catch(() => undefined);
      }
    },
  };
}
export type ChatSession = ReturnType<typeof useChatSession>;
