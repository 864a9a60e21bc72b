import { useCallback, useMemo } from "react";
import { useTranslation } from "react-i18next";
import type { ConversationPersistence } from "../../chat/useConversationPersistence";
import { useStoreSelector } from "../../shared/externalStore";
import { promptSuggestions } from "../promptSuggestions";

/** The composer's rotating placeholder texts for the chosen type and the open conversation. */
export function usePlaceholders(
  persistence: ConversationPersistence,
  conversationId: string | null,
  input: Omit<Parameters<typeof promptSuggestions>[0], "conversationId" | "hasMessages">,
) {
  const { t } = useTranslation();
  const selectHasMessages = useCallback(
    (all: Record<string, unknown[]>) => conversationId !== null && (all[conversationId]?.length ?? 0) > 0,
    [conversationId],
  );
  // A boolean slice, so a streaming reply does not re-render the desktop.
  const hasMessages = useStoreSelector(
    persistence.messageStore.subscribe,
    persistence.messageStore.get,
    selectHasMessages,
  );
  const { types, selectedType, workflow, projectId } = input;
  return useMemo(
    () => promptSuggestions({ types, selectedType, workflow, projectId, conversationId, hasMessages }, t),
    [types, selectedType, workflow, projectId, conversationId, hasMessages, t],
  );
}
