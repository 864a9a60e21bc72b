import { useRef, useState, type Dispatch, type SetStateAction } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { ChatAttachment } from "../../chat/attachments/attachmentKinds";
import type { ComposerText, ComposerTextStore, PromptInlineHint } from "../../chat/composer/composerText";
import { createExternalStore } from "../../shared/externalStore";
import { draftScopeKey, type DraftScope } from "../../chat/draftWriter";
import type { QueuedDraft } from "../../chat/queuedDrafts";
import type { SendError } from "../../chat/send/sendPorts";
import type { ConversationPersistence } from "../../chat/useConversationPersistence";
import { useStableCallback } from "../../shared/useStableCallback";
import type { ConversationSelection } from "./useConversationSelection";

/** The queued message the composer edits, in the conversation it waits in. */
export interface QueuedEdit {
  conversationId: string;
  clientRequestId: string;
}

/** The composer's attachments, which the attachment intake owns. */
interface ComposerAttachments {
  attachments: ChatAttachment[];
  setAttachments: Dispatch<SetStateAction<ChatAttachment[]>>;
}

/** A queued message whose edit an instruction put aside, with the attachments it had. */
interface SetAsideEdit {
  editing: QueuedEdit;
  attachments: ChatAttachment[];
}

// One notice at a time: a newer replacement's undo is the one that counts.
const REPLACED_NOTICE = "composer-text-replaced";

/**
 * The composer's text and what goes with it: the draft kept for the open
 * scope, the queued message being edited, and whether a send is under way.
 *
 * The user's own text is kept apart from an instruction the page shows over
 * it: the composer shows the instruction, while the user's text stays the
 * scope's draft, comes back with the notice's undo and once the instruction
 * is sent, and is replaced only by what the user types. An instruction is the
 * scope's draft only while the user has no text of their own there.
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
  // The user's own text in the open scope, and the instruction shown over it (null: the composer shows the own text).
  const own = useRef("");
  const offered = useRef<string | null>(null);
  const setAside = useRef<SetAsideEdit | null>(null);
  // The instructions stored as a scope's draft (its user had no text there), so a load shows them as instructions.
  const [storedOffers] = useState(() => new Map<string, string>());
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
  // Counts the texts the page put in the composer: an undo offered before one has nothing left to bring back.
  const contents = useRef(0);

  /** What the open scope keeps as its draft: the user's text, else an instruction shown. */
  const draftText = () => (own.current.trim() === "" && offered.current !== null ? offered.current : own.current);

  /** The user's own text, shown; a queued edit an instruction put aside is taken up again. */
  const showOwn = (text: string) => {
    own.current = text;
    offered.current = null;
    composerText.set({ text, hint: null });
    const aside = setAside.current;
    setAside.current = null;
    if (aside) {
      setEditingQueued(aside.editing);
      setAttachments(aside.attachments);
    }
  };

  /** The page puts a text in the composer as the scope's own; an undo offered before it goes. */
  const replaceContent = () => {
    contents.current += 1;
    setAside.current = null;
    toast.dismiss(REPLACED_NOTICE);
  };

  /** A text the page puts in the composer as the user's; a hint offered with an earlier text, and a draft still on its way, go. */
  const setPrompt = (text: string) => {
    draftLoads.current += 1;
    replaceContent();
    showOwn(text);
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
   * scope wins over the stored one: its save may still be on its way. An
   * instruction stored as the draft shows as an instruction again.
   */
  const loadDraftInto = useStableCallback(async (projectId: string, conversationId: string | null) => {
    const load = ++draftLoads.current;
    // The composer is about to show another scope's text: an undo offered in the scope left is void from now.
    replaceContent();
    const stored = await loadDraft(projectId, conversationId);
    if (load !== draftLoads.current || !selection.isOpenScope(projectId, conversationId)) return;
    const scope = { projectId, conversationId };
    const text = draftWriter.latest(scope) ?? stored;
    showOwn(text);
    if (text !== "" && storedOffers.get(draftScopeKey(scope)) === text) {
      own.current = "";
      offered.current = text;
    }
  });

  /** Stores the open scope's draft as it stands now. */
  const storeDraft = (scope: DraftScope | null) => {
    if (!scope) return;
    const text = draftText();
    if (offered.current !== null && text === offered.current) storedOffers.set(draftScopeKey(scope), text);
    else storedOffers.delete(draftScopeKey(scope));
    draftWriter.schedule(scope, text);
  };

  const clear = () => {
    setPrompt("");
    setAttachments([]);
    setEditingQueued(null);
  };

  /**
   * Shows a text of the page in the composer (with an optional ghost hint)
   * and makes the composer flash, over the user's own text, which stays the
   * scope's draft; with none, the text is the draft. A queued message being
   * edited is put aside. When the user had text of their own, a notice
   * offers to bring it back.
   */
  const offer = useStableCallback((text: string, hint: PromptInlineHint | null = null, at?: DraftScope) => {
    draftLoads.current += 1;
    const editing = editingRef.current;
    if (editing) {
      setAside.current = { editing, attachments: attachmentsRef.current };
      setEditingQueued(null);
      setAttachments([]);
    }
    offered.current = text === own.current && !editing ? null : text;
    composerText.set({ text, hint });
    setAttentionPulseKey((key) => key + 1);
    setSendError(null);
    const scope = at ?? selection.openScope();
    if (own.current.trim() === "") {
      if (scope)
        draftWriter
          .saveNow(scope, draftText())
          .catch((error) => console.error("[AgentDesktopPage] Failed to save the instruction as the draft", error));
      if (scope && offered.current !== null) storedOffers.set(draftScopeKey(scope), offered.current);
      return;
    }
    if (offered.current === null) return;
    const mine = own.current;
    const content = contents.current;
    toast(t("agent.desktop.composerTextReplaced"), {
      id: REPLACED_NOTICE,
      // Long enough to read the instruction before choosing to undo it.
      duration: 15_000,
      action: { label: t("agent.desktop.composerTextRestore"), onClick: () => undo(mine, content) },
    });
  });

  /** Brings back the user's text an instruction replaced, unless the page has put another text there since. */
  const undo = useStableCallback((mine: string, content: number) => {
    if (content !== contents.current) return;
    showOwn(mine);
    storeDraft(selection.openScope());
  });

  return {
    /** What the composer shows, as typed last (read when acting; rendering reads `text`). */
    get prompt() {
      return composerText.get().text;
    },
    /** What the open scope keeps as its draft: the user's own text, else an instruction shown there. */
    get draft() {
      return draftText();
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
      // Typed over an instruction, the text is the user's; the text it replaced comes back only by the undo.
      if (offered.current !== null && text === offered.current) return;
      own.current = text;
      offered.current = null;
      setAside.current = null;
      storeDraft(draftScope);
    },
    /**
     * A sent text leaves the composer of `scope` (the open one): an
     * instruction shown gives way to the user's own text, the user's own text
     * empties; text typed since the send stays.
     */
    takeOut: (sent: string, scope: DraftScope | null) => {
      if (offered.current !== null && offered.current === sent) showOwn(own.current);
      else if (own.current === sent) {
        own.current = "";
        if (offered.current === null) composerText.set({ text: "", hint: null });
      } else return;
      replaceContent();
      storeDraft(scope);
    },
    /** Empties the composer: text, attachments and the queued message being edited. */
    clear,
    /** Empties the composer and the scope's stored draft. */
    clearWithDraft: () => {
      clear();
      storeDraft(draftScope);
    },
    /** Takes the attachments a message went out with out of the composer; the rest (added meanwhile) stays. */
    dropSent: (sent: ChatAttachment[]) => setAttachments((list) => list.filter((a) => !sent.includes(a))),
    /** Puts a queued message back in the composer to be edited; its text becomes the conversation's draft. */
    editQueued: (conversationId: string, draft: QueuedDraft) => {
      setEditingQueued({ conversationId, clientRequestId: draft.clientRequestId });
      setPrompt(draft.content);
      setSendError(null);
      setAttachments(draft.attachments);
      storeDraft(draftScope);
    },
  };
}

export type ComposerDraft = ReturnType<typeof useComposerDraft>;
