import { useMemo } from "react";
import type { OlderTaskAnswers } from "../../chat/transcript/useOlderTaskControls";
import type { useTaskStream } from "../../chat/useTaskStream";

/** The answers an older task of the open conversation takes: a reply, an approval. */
export function useOlderTaskAnswers(
  conversationId: string | null,
  taskStream: ReturnType<typeof useTaskStream>,
): OlderTaskAnswers | undefined {
  const taskId = conversationId ? (taskStream.runningTasks[conversationId] ?? null) : null;
  const { replyToRunningTask, resolveApproval } = taskStream;
  return useMemo(
    () =>
      conversationId
        ? {
            taskId,
            reply: (id, text) => replyToRunningTask(conversationId, id, text),
            resolveApproval: (id, approvalId, approved) => resolveApproval(conversationId, id, approvalId, approved),
          }
        : undefined,
    [conversationId, taskId, replyToRunningTask, resolveApproval],
  );
}
