import { useState } from "react";
import type { ChatAttachment } from "../../chat/attachments/attachmentKinds";
import type { PromptInlineHint } from "../../chat/composer/ChatComposer";
import { createExternalStore, type ExternalStore } from "../../shared/externalStore";
import type { QueuedDraft } from "../../chat/queuedDrafts";
import type { ConversationPersistence } from "../../chat/useConversationPersistence";
import { useStableCallback } from "../../shared/useStableCallback";
import type { ConversationSelection } from "./useConversationSelection";

/** The queued message the composer edits, in the conversation it waits in. */
export interface QueuedEdit {
  conversationId: string;
  clientRequestId: string;
}

/**
 * A failed send, shown above the composer of its scope in the language of the
 * moment: the native error, or that the queued message edited has started.
 */
export interface SendError {
  projectId: string | null;
  conversationId: string | null;
  error: string;
  queuedMessageStarted?: boolean;
}

/** What the composer shows: the text, and ghost text after it while the text is the hint's prefix. */
export interface ComposerText {
  text: string;
  hint: PromptInlineHint | null;
}

export type ComposerTextStore = ExternalStore<ComposerText>;

/**
 * The composer's text and what goes with it: the draft kept for the open
 * scope, the queued message being edited, and whether a send is under way.
 * The text lives in a store that only the composer reads while rendering, so
 * a key re-renders the composer and nothing else; the page reads the text
 * when it acts (`prompt`).
 */
export function useComposerDraft(
  persistence: ConversationPersistence,
  selection: ConversationSelection,
  setAttachments: (list: ChatAttachment[]) => void,
) {
  const { draftWriter, loadDraft } = persistence;
  const { draftScope } = selection;
  const [text] = useState<ComposerTextStore>(() => createExternalStore<ComposerText>({ text: "", hint: null }));
  const [sending, setSending] = useState(false);
  const [editingQueued, setEditingQueued] = useState<QueuedEdit | null>(null);
  // The last send's failure, shown above the composer of the scope it failed in until the text changes.
  const [sendError, setSendError] = useState<SendError | null>(null);
  // A counter whose every step makes the composer flash once.
  const [attentionPulseKey, setAttentionPulseKey] = useState(0);

  /** A text the page puts in the composer; a hint offered with an earlier text goes. */
  const setPrompt = (prompt: string) => text.set({ text: prompt, hint: null });

  const flushCurrentDraft = useStableCallback(async () => {
    if (!draftScope) return true;
    try {
      await draftWriter.flush(draftScope);
      return true;
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to flush draft before scope change", error);
      return false;
    }
  });

  const loadDraftInto = useStableCallback(async (projectId: string, conversationId: string | null) => {
    setPrompt(await loadDraft(projectId, conversationId));
  });

  const clear = () => {
    setPrompt("");
    setAttachments([]);
    setEditingQueued(null);
  };

  return {
    /** The text as typed last (read when acting; rendering reads `text`). */
    get prompt() {
      return text.get().text;
    },
    text,
    setPrompt,
    sending,
    setSending,
    /** The queued message being edited, when it waits in `conversationId`; an edit never reaches another conversation. */
    editingQueuedIn: (conversationId: string | null) =>
      editingQueued && editingQueued.conversationId === conversationId ? editingQueued.clientRequestId : null,
    endQueuedEdit: () => setEditingQueued(null),
    sendError,
    setSendError,
    draftScope,
    flushCurrentDraft,
    loadDraftInto,
    attentionPulseKey,
    /**
     * Puts a text in the composer for the user to finish, with an optional
     * ghost hint after it, and makes the composer flash to show where it went.
     */
    offer: (prompt: string, hint: PromptInlineHint | null = null) => {
      text.set({ text: prompt, hint });
      setAttentionPulseKey((key) => key + 1);
      setSendError(null);
    },
    onPromptChange: (prompt: string) => {
      text.set(({ hint }) => ({ text: prompt, hint: hint && hint.prefix === prompt ? hint : null }));
      // Only a shown error re-renders the page.
      if (sendError) setSendError(null);
      if (draftScope) draftWriter.schedule(draftScope, prompt);
    },
    /** Empties the composer: text, attachments and the queued message being edited. */
    clear,
    /** Empties the composer and the scope's stored draft. */
    clearWithDraft: () => {
      clear();
      if (draftScope) draftWriter.schedule(draftScope, "");
    },
    /** Puts a queued message back in the composer to be edited; its text becomes the conversation's draft. */
    editQueued: (conversationId: string, draft: QueuedDraft) => {
      setEditingQueued({ conversationId, clientRequestId: draft.clientRequestId });
      setPrompt(draft.content);
      setSendError(null);
      setAttachments(draft.attachments);
      if (draftScope) draftWriter.schedule(draftScope, draft.content);
    },
  };
}

export type ComposerDraft = ReturnType<typeof useComposerDraft>;
