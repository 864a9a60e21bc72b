import type { RefObject } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { ChatSession } from "../../chat/useChatSession";
import type { useTaskStream } from "../../chat/useTaskStream";
import { shownError } from "../../shared/lib/nativeRefusals";

interface StopInput {
  chat: ChatSession;
  taskStream: ReturnType<typeof useTaskStream>;
  openConversationId: string | null;
  /** The conversation the last first send created. */
  createdConversation: RefObject<string | null>;
  /** Credits move once a turn or task has stopped. */
  onStopped(): void;
}

/**
 * The composer's stop: the agent turn of the open conversation, else of the
 * conversation just created, else the only one running; without any, the
 * open conversation's older task.
 */
export function useStopTurn({ chat, taskStream, openConversationId, createdConversation, onStopped }: StopInput) {
  const { t } = useTranslation();
  return async () => {
    const running = chat.runningTurns();
    const target =
      [openConversationId, createdConversation.current].find((id) => id && running.includes(id)) ??
      (running.length === 1 ? running[0] : null);
    if (target) {
      try {
        await chat.stop(target);
        onStopped();
      } catch (error) {
        console.error("[AgentDesktopPage] Failed to cancel Codex message", error);
        toast.error(t("agent.desktop.taskCancelFailed", { error: shownError(error, t) }));
      }
      return;
    }
    const olderTask = openConversationId ? taskStream.runningTasks[openConversationId] : undefined;
    if (openConversationId && olderTask && (await taskStream.cancelRunningTask(openConversationId, olderTask)))
      onStopped();
  };
}
