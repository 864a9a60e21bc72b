import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import {
  errorMessageOf,
  frontendLogger,
  invokeCommand,
  type ConversationRecord,
  type MessageCursorRecord,
  type ProjectionMessage,
} from "../bridge";
import { replaceInList, sortConversations } from "./conversationOrder";
import { createExternalStore, useStoreSelector, type ExternalStore } from "../shared/externalStore";
import { saveBeforeLeaving } from "../shared/lib/unsavedEdits";
import { createDraftWriter, type DraftScope } from "./draftWriter";
import { asStoredSnapshot, mergeRecoveryPage, metadataOf, recoveryMergeRecord } from "./messageMerge";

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

export type ConversationMessageStore = ExternalStore<Record<string, ProjectionMessage[]>>;

const NO_MESSAGES: ProjectionMessage[] = [];

/** One conversation's messages; only the component that shows them re-renders as they stream. */
export function useConversationMessages(store: ConversationMessageStore, conversationId: string | null) {
  const select = useCallback(
    (all: Record<string, ProjectionMessage[]>) => (conversationId ? (all[conversationId] ?? NO_MESSAGES) : NO_MESSAGES),
    [conversationId],
  );
  return useStoreSelector(store.subscribe, store.get, select);
}

export type ConversationPagingStore = ExternalStore<Record<string, ConversationPagingState>>;

/** The paging state of one conversation's loaded messages. */
export function useConversationPaging(store: ConversationPagingStore, conversationId: string | null) {
  const select = useCallback(
    (all: Record<string, ConversationPagingState>) => (conversationId ? all[conversationId] : undefined),
    [conversationId],
  );
  return useStoreSelector(store.subscribe, store.get, select);
}

type ConversationPatch = Partial<Pick<ConversationRecord, "title" | "pinned" | "archived">>;

/** The page's copy of the stored conversations, messages and drafts. */
export function useConversationPersistence() {
  const { t } = useTranslation();
  const [projectConversations, setProjectConversations] = useState<Record<string, ConversationRecord[]>>({});
  // Kept outside React state: the desktop that owns this hook must not re-render on every streamed delta
  // or loaded page.
  const [messageStore] = useState<ConversationMessageStore>(() => createExternalStore({}));
  const setConversationMessages = messageStore.set;
  const [pagingStore] = useState<ConversationPagingStore>(() => createExternalStore({}));
  const setConversationMessageHistory = pagingStore.set;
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

  // The newest read of each conversation's messages, which answers for the reads it overtook.
  const latestLoads = useRef(new Map<string, { sequence: number; load: Promise<ProjectionMessage[] | undefined> }>());

  /** Reads and applies a conversation's newest page; undefined when it failed or a newer read overtook it. */
  const readNewestPage = useCallback(
    async (conversationId: string, sequence: number, silent: boolean): Promise<ProjectionMessage[] | undefined> => {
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
          const older = loadedOlderMessageIdsRef.current.get(conversationId) ?? new Set<string>();
          const current = all[conversationId] ?? [];
          const merged = mergeRecoveryPage(current, messages, older);
          const record = recoveryMergeRecord(current, messages, merged, page.hasMore);
          if (record)
            void frontendLogger.debug(
              "[ConversationPersistence] recovery page merge",
              { conversationId, ...record },
              "codex-recovery",
            );
          return { ...all, [conversationId]: merged };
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
    [setConversationMessageHistory, setConversationMessages, t],
  );

  const loadConversationMessagesForRecovery = useCallback(
    (conversationId: string, silent = false): Promise<ProjectionMessage[] | undefined> => {
      const sequence = nextSequence(conversationId);
      const load = readNewestPage(conversationId, sequence, silent).then((messages) => {
        if (loadSequence.current.get(conversationId) === sequence) return messages;
        // Overtaken by a newer read, which answers; a deleted conversation has none.
        const newer = latestLoads.current.get(conversationId);
        return newer && newer.sequence > sequence ? newer.load : undefined;
      });
      latestLoads.current.set(conversationId, { sequence, load });
      return load;
    },
    [readNewestPage],
  );

  const olderInFlight = useRef(new Set<string>());

  /** Puts the page before the oldest loaded one in front; true when messages were added. */
  const loadOlderConversationMessages = useCallback(
    async (conversationId: string): Promise<boolean> => {
      const paging = pagingStore.get()[conversationId];
      if (!paging?.initialized || !paging.hasMore || paging.loadingOlder || olderInFlight.current.has(conversationId)) {
        return false;
      }
      olderInFlight.current.add(conversationId);
      const sequence = loadSequence.current.get(conversationId) ?? 0;
      const setPaging = (patch: Partial<ConversationPagingState>) =>
        setConversationMessageHistory((all) =>
          all[conversationId] ? { ...all, [conversationId]: { ...all[conversationId], ...patch } } : all,
        );
      setPaging({ loadingOlder: true, loadOlderError: null });
      try {
        const page = await invokeCommand("conversation_list_message_page", {
          conversationId,
          beforeCursor: paging.beforeCursor,
          limit: MESSAGE_PAGE_SIZE,
        });
        // A full load that started meanwhile wins.
        if ((loadSequence.current.get(conversationId) ?? 0) !== sequence) return false;
        const older = page.messages.map(asStoredSnapshot);
        const ids = loadedOlderMessageIdsRef.current.get(conversationId) ?? new Set<string>();
        older.forEach((m) => ids.add(m.id));
        loadedOlderMessageIdsRef.current.set(conversationId, ids);
        let added = false;
        setConversationMessages((all) => {
          const current = all[conversationId] ?? [];
          const present = new Set(current.map((m) => m.id));
          const fresh = older.filter((m) => !present.has(m.id));
          added = fresh.length > 0;
          return { ...all, [conversationId]: [...fresh, ...current] };
        });
        setPaging({
          beforeCursor: page.beforeCursor,
          hasMore: page.hasMore,
          // Only a first page counts the conversation's messages.
          ...(page.totalCount !== null ? { totalCount: page.totalCount } : {}),
          loadingOlder: false,
        });
        return added || older.length > 0;
      } catch (error) {
        setPaging({ loadingOlder: false, loadOlderError: errorMessageOf(error) });
        return false;
      } finally {
        olderInFlight.current.delete(conversationId);
      }
    },
    [pagingStore, setConversationMessageHistory, setConversationMessages],
  );

  /** Adds a message at the end; a user's own prompt also joins the prompt history (the last 50). */
  const appendConversationMessage = useCallback(
    (message: ProjectionMessage) => {
      setConversationMessages((all) => ({
        ...all,
        [message.conversationId]: [...(all[message.conversationId] ?? []), message],
      }));
      if (message.role !== "user") return;
      const metadata = metadataOf(message);
      const prompt = message.content.trim();
      if (!prompt || "approvalResult" in metadata || "approvalId" in metadata) return;
      setConversationPromptHistory((all) => ({
        ...all,
        [message.conversationId]: [...(all[message.conversationId] ?? []), prompt].slice(-PROMPT_HISTORY_LIMIT),
      }));
    },
    [setConversationMessages],
  );

  /** Stores a conversation the native side changed or made into its project's list; a failure is shown and passed on. */
  const storeConversationChange = useCallback(
    async (
      projectId: string,
      change: () => Promise<ConversationRecord>,
      includeArchived: boolean,
      what: "update" | "fork",
    ) => {
      try {
        const record = await change();
        replaceProjectConversation(projectId, record, includeArchived);
        return record;
      } catch (error) {
        console.error(`[useConversationPersistence] Failed to ${what} conversation`, error);
        const key = what === "update" ? "conversationUpdateFailed" : "conversationForkFailed";
        toast.error(t(`agent.desktop.${key}`, { error: errorMessageOf(error) }));
        throw error;
      }
    },
    [replaceProjectConversation, t],
  );

  const updateConversation = useCallback(
    (projectId: string, conversationId: string, patch: ConversationPatch, includeArchived = false) =>
      storeConversationChange(
        projectId,
        () => invokeCommand("conversation_update", { conversationId, ...patch }),
        includeArchived,
        "update",
      ),
    [storeConversationChange],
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
    [setConversationMessageHistory, setConversationMessages, t],
  );

  /** A copy of the conversation, put first in its project's list. */
  const forkConversation = useCallback(
    (projectId: string, conversationId: string, includeArchived = false) =>
      storeConversationChange(
        projectId,
        () => invokeCommand("conversation_fork", { conversationId }),
        includeArchived,
        "fork",
      ),
    [storeConversationChange],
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
  // A reload or a closing window within a draft's delay stores it first.
  useEffect(() => saveBeforeLeaving({ pending: draftWriter.pending, flush: draftWriter.flushAll }), [draftWriter]);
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
    messageStore,
    setConversationMessages,
    pagingStore,
    conversationPromptHistory,
    loadedOlderMessageIdsRef,
    loadProjectConversations,
    loadConversationMessagesForRecovery,
    loadOlderConversationMessages,
    appendConversationMessage,
    replaceProjectConversation,
    updateConversation,
    deleteConversation,
    forkConversation,
    loadDraft,
    draftWriter,
  };
}
export type ConversationPersistence = ReturnType<typeof useConversationPersistence>;
