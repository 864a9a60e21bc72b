import { useMemo, useRef, useState } from "react";

/**
 * Which conversation is open, and which project a new chat goes to: the open
 * conversation's project while one is open, else the composer's choice.
 */
export function useConversationSelection() {
  const [selectedProjectId, setSelectedProjectId] = useState<string | null>(null);
  const [composerProjectId, setComposerProjectId] = useState<string | null>(null);
  const [selectedConversationId, setConversationId] = useState<string | null>(null);
  const currentProjectId = selectedConversationId ? selectedProjectId : (composerProjectId ?? selectedProjectId);
  const draftScope = useMemo(
    () => (currentProjectId ? { projectId: currentProjectId, conversationId: selectedConversationId } : null),
    [currentProjectId, selectedConversationId],
  );
  // The selection as last set, before React renders it: an answer that arrives in between reads this.
  const latest = useRef({
    project: selectedProjectId,
    composer: composerProjectId,
    conversation: selectedConversationId,
  });
  return {
    selectedProjectId,
    composerProjectId,
    selectedConversationId,
    currentProjectId,
    /** Where the composer's draft is kept. */
    draftScope,
    setSelectedConversationId: (conversationId: string | null) => {
      latest.current.conversation = conversationId;
      setConversationId(conversationId);
    },
    /** Both the selected project and the composer's project. */
    setProject: (projectId: string | null) => {
      latest.current.project = projectId;
      latest.current.composer = projectId;
      setSelectedProjectId(projectId);
      setComposerProjectId(projectId);
    },
    /** Whether the composer shows the draft of this project and conversation (null: the project's new chat) now. */
    isOpenScope: (projectId: string, conversationId: string | null) => {
      const scope = openScope(latest.current);
      return scope?.projectId === projectId && scope.conversationId === conversationId;
    },
    /** Where the composer's draft is kept now, as last set (`draftScope` is as last rendered). */
    openScope: () => openScope(latest.current),
  };
}

function openScope(latest: { project: string | null; composer: string | null; conversation: string | null }) {
  const projectId = latest.conversation ? latest.project : (latest.composer ?? latest.project);
  return projectId ? { projectId, conversationId: latest.conversation } : null;
}

export type ConversationSelection = ReturnType<typeof useConversationSelection>;
