import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import {
  errorMessageOf,
  invokeCommand,
  type ConversationRecord,
  type MessageCursorRecord,
  type ProjectionMessage,
} from "../bridge";
import { replaceInList, sortConversations } from "../desktop/conversationOrder";
import { createDraftWriter, type DraftScope } from "./draftWriter";

export const MESSAGE_PAGE_SIZE = 100;
export const PROMPT_HISTORY_LIMIT = 50;

export interface ConversationPagingState {
  beforeCursor: MessageCursorRecord | null;
  hasMore: boolean;
  loadingOlder: boolean;
  loadOlderError: string | null;
  initialized: boolean;
  totalCount: number;
}

type ConversationPatch = Partial<Pick<ConversationRecord, "title" | "pinned" | "archived">>;

function metadataOf(message: ProjectionMessage): Record<string, unknown> | null {
  if (!message.metadataJson) return null;
  try {
    const value = JSON.parse(message.metadataJson);
    return typeof value === "object" && value !== null ? value : null;
  } catch {
    return null;
  }
}

/** A stored copy of a reply never streams: it becomes a finished snapshot. */
export function asStoredSnapshot(message: ProjectionMessage): ProjectionMessage {
  const metadata = metadataOf(message);
  if (!metadata || metadata.codexStreaming !== true) return message;
  const rest = { ...metadata };
  delete rest.codexStreaming;
  delete rest.codexRetrying;
  delete rest.codexRetryAttempt;
  delete rest.codexRetryMax;
  return { ...message, metadataJson: JSON.stringify({ ...rest, codexStreamingSnapshot: true }) };
}

/** The page's copy of the stored conversations, messages and drafts. */
export function useConversationPersistence() {
  const { t } = useTranslation();
  const [projectConversations, setProjectConversations] = useState<Record<string, ConversationRecord[]>>({});
  const [conversationMessages, setConversationMessages] = useState<Record<string, ProjectionMessage[]>>({});
  const [conversationMessageHistory, setConversationMessageHistory] = useState<Record<string, ConversationPagingState>>(
    {},
  );
  const [conversationPromptHistory, setConversationPromptHistory] = useState<Record<string, string[]>>({});
  const loadSequence = useRef(new Map<string, number>());
  const loadedOlderMessageIdsRef = useRef(new Map<string, Set<string>>());

  const nextSequence = (conversationId: string) => {
    const next = (loadSequence.current.get(conversationId) ?? 0) + 1;
    loadSequence.current.set(conversationId, next);
    return next;
  };

  const loadProjectConversations = useCallback(async (projectId: string, includeArchived: boolean) => {
    const list = await invokeCommand("project_list_conversations", { projectId, includeArchived });
    return sortConversations(list);
  }, []);

  const replaceProjectConversation = useCallback(
    (projectId: string, record: ConversationRecord, includeArchived: boolean) => {
      setProjectConversations((all) => ({
        ...all,
        [projectId]: replaceInList(all[projectId] ?? [], record, includeArchived),
      }));
    },
    [],
  );

  const loadConversationMessagesForRecovery = useCallback(
    async (conversationId: string, silent = false): Promise<ProjectionMessage[] | undefined> => {
      const sequence = nextSequence(conversationId);
      try {
        const [page, history] = await Promise.all([
          invokeCommand("conversation_list_message_page", { conversationId, limit: MESSAGE_PAGE_SIZE }),
          invokeCommand("conversation_list_user_prompt_history", { conversationId, limit: PROMPT_HISTORY_LIMIT }).catch(
            (error) => {
              console.warn("[useConversationPersistence] Failed to load prompt history", error);
              return [] as string[];
            },
          ),
        ]);
        if (loadSequence.current.get(conversationId) !== sequence) return undefined;
        const messages = page.messages.map(asStoredSnapshot);
        setConversationMessages((all) => {
          const current = all[conversationId] ?? [];
          if (current.length === 0) return { ...all, [conversationId]: messages };
          const ids = new Set(messages.map((m) => m.id));
          const older = loadedOlderMessageIdsRef.current.get(conversationId) ?? new Set<string>();
          const keptOlder = current.filter((m) => older.has(m.id) && !ids.has(m.id));
          return { ...all, [conversationId]: [...keptOlder, ...messages] };
        });
        setConversationMessageHistory((all) => ({
          ...all,
          [conversationId]: {
            beforeCursor: page.beforeCursor,
            hasMore: page.hasMore,
            loadingOlder: false,
            loadOlderError: null,
            initialized: true,
            totalCount: page.totalCount ?? messages.length,
          },
        }));
        setConversationPromptHistory((all) => ({ ...all, [conversationId]: history }));
        return messages;
      } catch (error) {
        if (loadSequence.current.get(conversationId) === sequence && !silent) {
          console.error("[useConversationPersistence] Failed to load messages", error);
          toast.error(t("agent.desktop.messageLoadFailed", { error: errorMessageOf(error) }));
        }
        return undefined;
      }
    },
    [t],
  );

  const updateConversation = useCallback(
    async (projectId: string, conversationId: string, patch: ConversationPatch, includeArchived = false) => {
      try {
        const record = await invokeCommand("conversation_update", { conversationId, ...patch });
        replaceProjectConversation(projectId, record, includeArchived);
        return record;
      } catch (error) {
        console.error("[useConversationPersistence] Failed to update conversation", error);
        toast.error(t("agent.desktop.conversationUpdateFailed", { error: errorMessageOf(error) }));
        throw error;
      }
    },
    [replaceProjectConversation, t],
  );

  const deleteConversation = useCallback(
    async (projectId: string, conversationId: string) => {
      try {
        await invokeCommand("conversation_delete", { conversationId });
      } catch (error) {
        console.error("[useConversationPersistence] Failed to delete conversation", error);
        toast.error(t("agent.desktop.conversationDeleteFailed", { error: errorMessageOf(error) }));
        throw error;
      }
      nextSequence(conversationId);
      loadedOlderMessageIdsRef.current.delete(conversationId);
      const without = <T>(all: Record<string, T>) => {
        const next = { ...all };
        delete next[conversationId];
        return next;
      };
      setProjectConversations((all) => ({
        ...all,
        [projectId]: (all[projectId] ?? []).filter((c) => c.id !== conversationId),
      }));
      setConversationMessages(without);
      setConversationMessageHistory(without);
      setConversationPromptHistory(without);
    },
    [t],
  );

  const loadDraft = useCallback(
    async (projectId: string, conversationId: string | null) => {
      try {
        const draft = await invokeCommand("conversation_get_draft", { projectId, conversationId });
        return draft?.content ?? "";
      } catch (error) {
        console.error("[useConversationPersistence] Failed to load draft", error);
        toast.error(t("agent.desktop.draftLoadFailed", { error: errorMessageOf(error) }));
        return "";
      }
    },
    [t],
  );

  const saveDraft = useCallback(
    (scope: DraftScope, content: string) =>
      invokeCommand("conversation_save_draft", {
        projectId: scope.projectId,
        conversationId: scope.conversationId,
        content,
      }),
    [],
  );

  const draftWriter = useMemo(() => createDraftWriter(saveDraft), [saveDraft]);
  useEffect(
    () => () => {
      draftWriter
        .flushAll()
        .catch((error) => console.error("[useConversationDraftWriter] Failed to flush drafts on cleanup", error));
    },
    [draftWriter],
  );

  return {
    projectConversations,
    setProjectConversations,
    conversationMessages,
    setConversationMessages,
    conversationMessageHistory,
    conversationPromptHistory,
    loadedOlderMessageIdsRef,
    loadProjectConversations,
    loadConversationMessagesForRecovery,
    replaceProjectConversation,
    updateConversation,
    deleteConversation,
    loadDraft,
    draftWriter,
  };
}
