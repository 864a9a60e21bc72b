import { useMemo } from "react";
import type { ConversationRecord, ProjectRecord } from "../../bridge";
import type { ConversationPersistence } from "../../chat/useConversationPersistence";
import { useConversationReport } from "../../report/useConversationReport";

/** The report of the open conversation: what the transcript shows and the context support needs with it. */
export function useOpenConversationReport(
  persistence: ConversationPersistence,
  conversationId: string | null,
  project: ProjectRecord | null,
  conversation: ConversationRecord | null,
  appVersion: string,
) {
  return useConversationReport(
    useMemo(
      () => ({
        conversationId,
        shownMessages: () => (conversationId ? (persistence.messageStore.get()[conversationId] ?? []) : []),
        context: () =>
          project && conversation
            ? {
                appVersion,
                project: { id: project.id, name: project.name, projectType: project.projectType },
                conversation: {
                  id: conversation.id,
                  title: conversation.title,
                  createdAt: conversation.createdAt,
                  updatedAt: conversation.updatedAt,
                },
              }
            : null,
        onMarker: persistence.appendConversationMessage,
      }),
      [project, conversation, persistence, conversationId, appVersion],
    ),
  );
}
