import { useEffect, useRef, useState, type Dispatch, type SetStateAction } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { ChatAttachment } from "../../chat/attachments/attachmentKinds";
import type { ComposerText, ComposerTextStore, PromptInlineHint } from "../../chat/composer/composerText";
import { createExternalStore } from "../../shared/externalStore";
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

/** The composer's attachments, which the attachment intake owns. */
interface ComposerAttachments {
  attachments: ChatAttachment[];
  setAttachments: Dispatch<SetStateAction<ChatAttachment[]>>;
}

/** What the user had in the composer when the page put a text of its own there. */
interface ReplacedContent {
  text: string;
  attachments: ChatAttachment[];
  editing: QueuedEdit | null;
}

// One notice at a time: a newer replacement's undo is the one that counts.
const REPLACED_NOTICE = "composer-text-replaced";

/**
 * The composer's text and what goes with it: the draft kept for the open
 * scope, the queued message being edited, and whether a send is under way.
 */
export function useComposerDraft(
  persistence: ConversationPersistence,
  selection: ConversationSelection,
  intake: ComposerAttachments,
) {
  const { t } = useTranslation();
  const { draftWriter, loadDraft } = persistence;
  const { draftScope } = selection;
  const { setAttachments } = intake;
  // The text lives in a store that only the composer reads while rendering,
  // so a key re-renders the composer and nothing else; the page reads the
  // text when it acts (`prompt`).
  const [composerText] = useState<ComposerTextStore>(() => createExternalStore<ComposerText>({ text: "", hint: null }));
  const attachmentsRef = useRef(intake.attachments);
  attachmentsRef.current = intake.attachments;
  const [sending, setSending] = useState(false);
  const [editingQueued, setEditingQueued] = useState<QueuedEdit | null>(null);
  const editingRef = useRef(editingQueued);
  editingRef.current = editingQueued;
  // The last send's failure, shown above the composer of the scope it failed in until the text changes.
  const [sendError, setSendError] = useState<SendError | null>(null);
  // A counter whose every step makes the composer flash once.
  const [attentionPulseKey, setAttentionPulseKey] = useState(0);
  // Draft loads in flight answer in any order: only the newest fills the composer.
  const draftLoads = useRef(0);

  // An undo belongs to the scope whose text it brings back.
  useEffect(() => () => void toast.dismiss(REPLACED_NOTICE), [draftScope]);

  /** A text the page puts in the composer; a hint offered with an earlier text, and a draft still on its way, go. */
  const setPrompt = (text: string) => {
    draftLoads.current += 1;
    composerText.set({ text, hint: null });
  };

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

  /**
   * Fills the composer with a stored draft, unless a newer load, another
   * scope or the page's own text came first. A text the page wrote for the
   * scope wins over the stored one: its save may still be on its way.
   */
  const loadDraftInto = useStableCallback(async (projectId: string, conversationId: string | null) => {
    const load = ++draftLoads.current;
    const stored = await loadDraft(projectId, conversationId);
    if (load !== draftLoads.current || !selection.isOpenScope(projectId, conversationId)) return;
    composerText.set({ text: draftWriter.latest({ projectId, conversationId }) ?? stored, hint: null });
  });

  const clear = () => {
    setPrompt("");
    setAttachments([]);
    setEditingQueued(null);
  };

  /**
   * Puts a text of the page in the composer (with an optional ghost hint) and
   * makes the composer flash. A queued message being edited is left as it is
   * in the queue; whatever the user had typed can be brought back from the
   * notice, and that step can be undone the same way. Answers whether it
   * replaced text of the user's: that text stays the stored draft until the
   * user edits or sends the page's text.
   */
  const offer = useStableCallback((text: string, hint: PromptInlineHint | null = null) => {
    const before: ReplacedContent = {
      text: composerText.get().text,
      attachments: attachmentsRef.current,
      editing: editingRef.current,
    };
    draftLoads.current += 1;
    if (before.editing) {
      setEditingQueued(null);
      setAttachments([]);
    }
    composerText.set({ text, hint });
    setAttentionPulseKey((key) => key + 1);
    setSendError(null);
    const scope = draftScope;
    if (before.text.trim() === "" || before.text === text || !scope) return false;
    toast(t("agent.desktop.composerTextReplaced"), {
      id: REPLACED_NOTICE,
      // Long enough to read the instruction before choosing to undo it.
      duration: 15_000,
      action: { label: t("agent.desktop.composerTextRestore"), onClick: () => restore(before, scope) },
    });
    return true;
  });

  const restore = useStableCallback(
    (content: ReplacedContent, scope: { projectId: string; conversationId: string | null }) => {
      if (!selection.isOpenScope(scope.projectId, scope.conversationId)) return;
      offer(content.text);
      if (content.editing) {
        setEditingQueued(content.editing);
        setAttachments(content.attachments);
      }
      draftWriter.schedule(scope, content.text);
    },
  );

  return {
    /** The text as typed last (read when acting; rendering reads `text`). */
    get prompt() {
      return composerText.get().text;
    },
    text: composerText,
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
    offer,
    onPromptChange: (text: string) => {
      // What the user types wins over a stored draft still on its way.
      draftLoads.current += 1;
      composerText.set(({ hint }) => ({ text, hint: hint && hint.prefix === text ? hint : null }));
      // Only a shown error re-renders the page.
      if (sendError) setSendError(null);
      if (draftScope) draftWriter.schedule(draftScope, text);
    },
    /** Empties the composer: text, attachments and the queued message being edited. */
    clear,
    /** Empties the composer and the scope's stored draft. */
    clearWithDraft: () => {
      clear();
      if (draftScope) draftWriter.schedule(draftScope, "");
    },
    /** Takes the attachments a message went out with out of the composer; the rest (added meanwhile) stays. */
    dropSent: (sent: ChatAttachment[]) => setAttachments((list) => list.filter((a) => !sent.includes(a))),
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
