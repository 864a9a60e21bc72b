import { useMemo, useState } from "react";

/**
 * Which conversation is open, and which project a new chat goes to: the open
 * conversation's project while one is open, else the composer's choice.
 */
export function useConversationSelection() {
  const [selectedProjectId, setSelectedProjectId] = useState<string | null>(null);
  const [composerProjectId, setComposerProjectId] = useState<string | null>(null);
  const [selectedConversationId, setSelectedConversationId] = useState<string | null>(null);
  const currentProjectId = selectedConversationId ? selectedProjectId : (composerProjectId ?? selectedProjectId);
  const draftScope = useMemo(
    () => (currentProjectId ? { projectId: currentProjectId, conversationId: selectedConversationId } : null),
    [currentProjectId, selectedConversationId],
  );
  return {
    selectedProjectId,
    composerProjectId,
    selectedConversationId,
    currentProjectId,
    /** Where the composer's draft is kept. */
    draftScope,
    setSelectedConversationId,
    /** Both the selected project and the composer's project. */
    setProject: (projectId: string | null) => {
      setSelectedProjectId(projectId);
      setComposerProjectId(projectId);
    },
  };
}

export type ConversationSelection = ReturnType<typeof useConversationSelection>;
