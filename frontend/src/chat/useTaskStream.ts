import { useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, invokeCommand, type ProjectionMessage } from "../bridge";
import {
  cancelOrchestratorTask,
  isRunningOlderTask,
  listTaskItems,
  orchestratorBase,
  replyToTask,
  resolveTaskApproval,
  streamTaskItems,
} from "./orchestratorClient";
import {
  FINISHED_STATUSES,
  isArtifactItem,
  messageFromItem,
  statusAfter,
  type OrchestratorItem,
} from "./orchestratorItems";

export const RECONNECT_DELAY_MS = 1000;

function asItem(value: unknown): OrchestratorItem | null {
  if (typeof value !== "object" || value === null) return null;
  const item = value as Partial<OrchestratorItem>;
  return typeof item.seq === "number" && typeof item.type === "string" ? (item as OrchestratorItem) : null;
}

export interface TaskStreamCallbacks {
  orchestratorUrl: string | null;
  onMessage(message: ProjectionMessage): void;
  onReloadConversations(conversationId: string): void;
  onSettled?(conversationId: string, taskId: string): void;
  /** The task made a file (an artifact item). */
  onArtifact?(conversationId: string, item: OrchestratorItem): void;
}

/**
 * Older conversations whose latest task ran in the local task orchestrator:
 * their items are streamed into stored messages, and replies, approvals and
 * cancels go to that service. New prompts never start such a task.
 */
export function useTaskStream({
  orchestratorUrl,
  onMessage,
  onReloadConversations,
  onSettled,
  onArtifact,
}: TaskStreamCallbacks) {
  const { t } = useTranslation();
  const [runningTasks, setRunningTasks] = useState<Record<string, string>>({});
  // The status of each running task; "waiting_user" while it waits for the user's reply.
  const [taskStatuses, setTaskStatuses] = useState<Record<string, string>>({});
  const running = useRef<Record<string, string>>({});
  const streams = useRef(new Set<string>());
  const reconnects = useRef(new Map<string, ReturnType<typeof setTimeout>>());
  const mounted = useRef(true);
  const callbacks = useRef({ onMessage, onReloadConversations, onSettled, onArtifact });
  useEffect(() => {
    callbacks.current = { onMessage, onReloadConversations, onSettled, onArtifact };
  }, [onMessage, onReloadConversations, onSettled, onArtifact]);
  const base = orchestratorBase(orchestratorUrl);

  useEffect(() => {
    mounted.current = true;
    const timers = reconnects.current;
    return () => {
      mounted.current = false;
      for (const timer of timers.values()) clearTimeout(timer);
    };
  }, []);

  const mark = useCallback((conversationId: string, taskId: string | null, status = "running") => {
    const next = { ...running.current };
    if (taskId) next[conversationId] = taskId;
    else delete next[conversationId];
    running.current = next;
    setRunningTasks(next);
    setTaskStatuses((all) => {
      if (taskId && all[conversationId] === status) return all;
      const statuses = { ...all };
      if (taskId) statuses[conversationId] = status;
      else delete statuses[conversationId];
      return statuses;
    });
  }, []);

  const stream = useCallback(
    async (conversationId: string, taskId: string, since: number, reconnect: boolean): Promise<void> => {
      const key = `${conversationId}\n${taskId}`;
      if (streams.current.has(key)) return;
      const pending = reconnects.current.get(key);
      if (pending) clearTimeout(pending);
      reconnects.current.delete(key);
      streams.current.add(key);
      let last = since;
      let received = 0;
      let stale = false;
      let finished = false;
      const handle = async (raw: unknown): Promise<boolean> => {
        const item = asItem(raw);
        if (!item || item.seq <= last) return true;
        if (running.current[conversationId] !== taskId) {
          stale = true;
          return false;
        }
        received += 1;
        last = item.seq;
        const message = messageFromItem(item, taskId);
        if (message && message.content.trim()) {
          const stored = await invokeCommand("conversation_append_message", {
            conversationId,
            role: message.role,
            content: message.content,
            metadataJson: JSON.stringify(message.metadata),
          });
          callbacks.current.onMessage(stored);
        }
        if (isArtifactItem(item)) callbacks.current.onArtifact?.(conversationId, item);
        const status = statusAfter(item) ?? "running";
        await invokeCommand("conversation_upsert_task_state", {
          conversationId,
          taskId,
          status,
          lastEventSeq: item.seq,
          threadId: item.threadId ?? null,
          turnId: item.turnId ?? null,
          parentTaskId: null,
        });
        if (FINISHED_STATUSES.has(status)) {
          finished = true;
          return false;
        }
        mark(conversationId, taskId, status);
        return true;
      };
      try {
        await streamTaskItems(base, taskId, since, handle);
        if (!stale && !finished) {
          for (const raw of await listTaskItems(base, taskId, last)) {
            if (!(await handle(raw))) break;
          }
          callbacks.current.onReloadConversations(conversationId);
        }
      } catch (error) {
        console.error("[useTaskStream] Failed to stream orchestrator task", error);
        toast.error(t("agent.desktop.taskStreamFailed", { error: errorMessageOf(error) }));
      } finally {
        streams.current.delete(key);
      }
      if (stale || finished) {
        if (running.current[conversationId] === taskId) mark(conversationId, null);
        if (finished) callbacks.current.onSettled?.(conversationId, taskId);
        return;
      }
      if (reconnect && received > 0 && mounted.current && running.current[conversationId] === taskId) {
        reconnects.current.set(
          key,
          setTimeout(() => void stream(conversationId, taskId, last, true), RECONNECT_DELAY_MS),
        );
      }
    },
    [base, mark, t],
  );

  /** Picks up a conversation's older task that still runs; true when there is one. */
  const resumeLatestTask = useCallback(
    async (conversationId: string): Promise<boolean> => {
      try {
        const state = await invokeCommand("conversation_get_latest_task_state", { conversationId });
        if (!state || !isRunningOlderTask(state)) {
          mark(conversationId, null);
          return false;
        }
        mark(conversationId, state.taskId, state.status);
        if (state.status !== "waiting_user") void stream(conversationId, state.taskId, state.lastEventSeq, true);
        return true;
      } catch (error) {
        toast.error(t("agent.desktop.taskStreamFailed", { error: errorMessageOf(error) }));
        mark(conversationId, null);
        return false;
      }
    },
    [mark, stream, t],
  );

  /** Stops a conversation's older task and stores it as cancelled; false when it could not be stopped. */
  const cancelRunningTask = useCallback(
    async (conversationId: string, taskId: string): Promise<boolean> => {
      try {
        await cancelOrchestratorTask(base, taskId);
        const state = await invokeCommand("conversation_get_latest_task_state", { conversationId }).catch(() => null);
        const same = state?.taskId === taskId;
        await invokeCommand("conversation_upsert_task_state", {
          conversationId,
          taskId,
          status: "cancelled",
          lastEventSeq: same ? state.lastEventSeq : 0,
          threadId: same ? (state.threadId ?? null) : null,
          turnId: same ? (state.turnId ?? null) : null,
          parentTaskId: same ? (state.parentTaskId ?? null) : null,
        });
        mark(conversationId, null);
        return true;
      } catch (error) {
        toast.error(t("agent.desktop.taskCancelFailed", { error: errorMessageOf(error) }));
        return false;
      }
    },
    [base, mark, t],
  );

  const answerTask = useCallback(
    async (
      conversationId: string,
      taskId: string,
      send: () => Promise<void>,
      content: string,
      metadata: Record<string, unknown>,
      failureKey: "agent.desktop.taskReplyFailed" | "agent.desktop.taskApprovalFailed",
    ): Promise<boolean> => {
      try {
        await send();
        const state = await invokeCommand("conversation_get_latest_task_state", { conversationId }).catch(() => null);
        const seq = state?.taskId === taskId ? state.lastEventSeq : 0;
        await invokeCommand("conversation_upsert_task_state", {
          conversationId,
          taskId,
          status: "running",
          lastEventSeq: seq,
          threadId: null,
          turnId: null,
          parentTaskId: null,
        });
        mark(conversationId, taskId);
        const stored = await invokeCommand("conversation_append_message", {
          conversationId,
          role: "user",
          content,
          metadataJson: JSON.stringify({ orchestratorTaskId: taskId, ...metadata }),
        });
        callbacks.current.onMessage(stored);
        void stream(conversationId, taskId, seq, true);
        return true;
      } catch (error) {
        toast.error(t(failureKey, { error: errorMessageOf(error) }));
        return false;
      }
    },
    [mark, stream, t],
  );

  /** Sends the user's reply to a task that waits for one. */
  const replyToRunningTask = useCallback(
    (conversationId: string, taskId: string, text: string, attachments: unknown[] = []) =>
      answerTask(
        conversationId,
        taskId,
        () => replyToTask(base, taskId, text),
        text,
        { replyTo: "ask_user", ...(attachments.length > 0 ? { attachments } : {}) },
        "agent.desktop.taskReplyFailed",
      ),
    [answerTask, base],
  );

  const resolveApproval = useCallback(
    (conversationId: string, taskId: string, approvalId: string, approved: boolean) =>
      answerTask(
        conversationId,
        taskId,
        () => resolveTaskApproval(base, taskId, approvalId, approved),
        t(approved ? "agent.desktop.taskApprovalApprovedMessage" : "agent.desktop.taskApprovalDeniedMessage", {
          approvalId,
        }),
        { approvalId, approvalResult: approved ? "approved" : "denied" },
        "agent.desktop.taskApprovalFailed",
      ),
    [answerTask, base, t],
  );

  return { runningTasks, taskStatuses, resumeLatestTask, cancelRunningTask, replyToRunningTask, resolveApproval };
}
