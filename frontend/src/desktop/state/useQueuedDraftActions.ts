import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf } from "../../bridge";
import { QueuedMessageStartedError } from "../../chat/turnRules";
import type { ChatSession } from "../../chat/useChatSession";
import type { ComposerDraft } from "./useComposerDraft";

/**
 * The composer's queue rows: edit puts a queued message back in the composer,
 * remove cancels it and resume restarts a paused queue. A removed message, or
 * one whose turn has started meanwhile, can no longer be edited: its edit ends.
 */
export function useQueuedDraftActions(conversationId: string | null, chat: ChatSession, composer: ComposerDraft) {
  const { t } = useTranslation();

  const failed = (error: unknown) => {
    if (error instanceof QueuedMessageStartedError) toast.error(t("agent.desktop.queuedDraft.alreadyStarted"));
    else toast.error(t("agent.desktop.messageSendFailed", { error: errorMessageOf(error) }));
  };

  const draftOf = (id: string) => chat.queuedDrafts.find((d) => d.clientRequestId === id || d.id === id);

  return {
    onEditQueuedDraft: (id: string) => {
      const draft = draftOf(id);
      if (conversationId && draft) composer.editQueued(conversationId, draft);
    },
    onRemoveQueuedDraft: (id: string) => {
      if (!conversationId) return;
      const requestId = draftOf(id)?.clientRequestId ?? id;
      const endsEdit = () => {
        if (composer.editingQueuedIn(conversationId) === requestId) composer.endQueuedEdit();
      };
      chat.removeQueued(conversationId, requestId).then(endsEdit, (error: unknown) => {
        if (error instanceof QueuedMessageStartedError) endsEdit();
        failed(error);
      });
    },
    onResumeQueuedDraft: () => {
      if (conversationId) chat.resumeQueue(conversationId).catch(failed);
    },
  };
}
