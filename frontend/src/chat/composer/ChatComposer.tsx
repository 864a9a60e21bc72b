import { ArrowUp, FolderPlus, Paperclip, Pause, Pencil, Play, Square, X, type LucideIcon } from "lucide-react";
import {
  memo,
  useCallback,
  useEffect,
  useRef,
  useState,
  type ClipboardEvent,
  type DragEvent,
  type KeyboardEvent,
  type ReactNode,
  type Ref,
} from "react";
import { useTranslation } from "react-i18next";
import { Spinner } from "../../shared/ui/Spinner";
import { attachmentKind, attachmentReferenceLabel, type ChatAttachment } from "../attachments/attachmentKinds";
import type { QueuedDraft } from "../queuedDrafts";
import { KIND_ICONS } from "./attachmentIcons";
import { ComposerInput } from "./ComposerInput";
import { hasText as textNotBlank, shownHint, type ComposerCaret, type ComposerTextStore } from "./composerText";
import { ComposerSuggestionList } from "./ComposerSuggestionList";
import {
  applySuggestion,
  composerSuggestions,
  skillsStillNamed,
  type SkillOption,
  type SuggestionItem,
} from "./suggestions";
import { usePlayableAddress } from "../../shared/media/admittedFile";
import { usePromptHistory } from "./usePromptHistory";
import { usePromptPlaceholder } from "./usePromptPlaceholder";
import { keepClear } from "../../shared/ui/clearCorner";
import { createExternalStore, useStoreSelector } from "../../shared/externalStore";
import { useStableCallback } from "../../shared/useStableCallback";

const QUEUED_PREVIEW_CHARS = 36;
const ATTENTION_PULSE_MS = 1300;

export function queuedPreview(text: string): string {
  const chars = Array.from(text);
  return chars.length > QUEUED_PREVIEW_CHARS ? `${chars.slice(0, QUEUED_PREVIEW_CHARS).join("")}...` : text;
}

export interface ChatComposerProps {
  /** The text and its ghost hint; the composer reads from it only what it shows. */
  text: ComposerTextStore;
  onPromptChange(text: string): void;
  onPromptBlur?(): void;
  attachments: ChatAttachment[];
  onAttachFile?(): void;
  onAttachFolder?(): void;
  onRemoveAttachment?(path: string): void;
  queuedDrafts: QueuedDraft[];
  /** The queued message whose text the composer holds for editing (its client request id). */
  editingQueuedDraftId?: string | null;
  promptHistory: string[];
  promptHistoryScopeKey: string | null;
  isSending: boolean;
  isSubmitting: boolean;
  /** An older task of the conversation waits for the user: the text becomes its reply. */
  isWaitingForUserReply?: boolean;
  /** The texts the placeholder rotates through, and the project type's key that scopes the rotation. */
  promptPlaceholderOptions?: string[];
  promptPlaceholderKey?: string | null;
  /** Called with the skills chosen from the suggestions that the text still names. */
  onSendPrompt(selectedSkills: SkillOption[]): void;
  onCancelRunningTask(): void;
  onEditQueuedDraft(id: string): void;
  onRemoveQueuedDraft(id: string): void;
  onResumeQueuedDraft(id: string): void;
  /** Pickers (project type, project, model) the page puts beside the buttons. */
  pickers?: ReactNode;
  onPaste?(event: ClipboardEvent<HTMLTextAreaElement>): void;
  onDragOver?(event: DragEvent<HTMLDivElement>): void;
  onDrop?(event: DragEvent<HTMLDivElement>): void;
  /** The composer's outer element, where files dragged from the desktop land. */
  rootRef?: Ref<HTMLDivElement>;
  /** The project folder's skills, offered after "#" in the all-purpose project type. */
  skillSuggestions?: SkillOption[];
  selectedProjectTypeId?: string | null;
  enableAttachmentMentions?: boolean;
  /** Each new non-zero value draws the eye to the composer for a moment. */
  attentionPulseKey?: number;
}

/** True for `ATTENTION_PULSE_MS` after `key` changes to a non-zero value. */
function useAttentionPulse(key: number) {
  const [pulsing, setPulsing] = useState<number | null>(null);
  useEffect(() => {
    if (!key) return;
    setPulsing(key);
    const timer = setTimeout(() => setPulsing(null), ATTENTION_PULSE_MS);
    return () => clearTimeout(timer);
  }, [key]);
  return pulsing !== null && pulsing === key;
}

/** Where the user writes to the agent: the prompt, attachments, the queue and the send/stop button. */
export function ChatComposer(props: ChatComposerProps) {
  const { t, i18n } = useTranslation();
  const { text, onPromptChange, isSending, isSubmitting } = props;
  const rotatingPlaceholder = usePromptPlaceholder(
    props.promptPlaceholderOptions,
    props.promptPlaceholderKey,
    i18n.resolvedLanguage,
  );
  const readPrompt = () => text.get().text;
  const history = usePromptHistory(props.promptHistory, props.promptHistoryScopeKey, readPrompt, onPromptChange);
  // The caret as measured for a text; a text the page replaced has none until the user moves it.
  const [caret] = useState(() => createExternalStore<ComposerCaret>({ text: text.get().text, at: -1 }));
  const [highlighted, setHighlighted] = useState(0);
  const [dismissedToken, setDismissedToken] = useState<string | null>(null);
  const [chosenSkills, setChosenSkills] = useState<SkillOption[]>([]);
  const pendingCaret = useRef<number | null>(null);
  const pulsing = useAttentionPulse(props.attentionPulseKey ?? 0);
  const inlineHint = useStoreSelector(text.subscribe, text.get, shownHint);
  const hasText = useStoreSelector(text.subscribe, text.get, textNotBlank);

  // Worked out from the caret on each key, but the composer re-renders only
  // when a list opens, changes or closes.
  const { attachments, skillSuggestions, selectedProjectTypeId, enableAttachmentMentions = true } = props;
  const suggestions = useStoreSelector(
    caret.subscribe,
    caret.get,
    useCallback(
      (at: ComposerCaret) => {
        const found = composerSuggestions(at.text, at.at, {
          attachments: enableAttachmentMentions ? attachments : [],
          skills: skillSuggestions ?? [],
          projectTypeId: selectedProjectTypeId ?? null,
        });
        return found && found.tokenKey !== dismissedToken ? found : null;
      },
      [attachments, skillSuggestions, selectedProjectTypeId, enableAttachmentMentions, dismissedToken],
    ),
  );
  const highlight = suggestions ? Math.min(highlighted, Math.max(0, suggestions.items.length - 1)) : 0;

  const choose = (item: SuggestionItem) => {
    if (!suggestions) return;
    const next = applySuggestion(readPrompt(), suggestions.token, item);
    if (item.kind === "skill")
      setChosenSkills((list) => [...list.filter((s) => s.path !== item.skill.path), item.skill]);
    history.onEdit();
    pendingCaret.current = next.caret;
    caret.set({ text: next.text, at: next.caret });
    setHighlighted(0);
    onPromptChange(next.text);
  };

  const stopMode = isSending && !props.isWaitingForUserReply && !hasText;
  const canSend = !isSubmitting && hasText;
  const send = useStableCallback(() => props.onSendPrompt(skillsStillNamed(chosenSkills, readPrompt())));

  const onSuggestionKey = (event: KeyboardEvent<HTMLTextAreaElement>): boolean => {
    if (!suggestions) return false;
    const count = suggestions.items.length;
    if ((event.key === "ArrowDown" || event.key === "ArrowUp") && count > 0) {
      setHighlighted((highlight + (event.key === "ArrowDown" ? 1 : count - 1)) % count);
    } else if ((event.key === "Enter" || event.key === "Tab") && count > 0) {
      choose(suggestions.items[highlight] ?? suggestions.items[0]);
    } else if (event.key === "Escape") {
      setDismissedToken(suggestions.tokenKey);
    } else {
      return false;
    }
    event.preventDefault();
    return true;
  };

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.nativeEvent.isComposing) return;
    const modifier = event.shiftKey || event.altKey || event.metaKey || event.ctrlKey;
    if (!modifier && onSuggestionKey(event)) return;
    if (!modifier && history.onKeyDown(event)) return;
    if (event.key === "Enter" && !modifier) {
      event.preventDefault();
      if (canSend) send();
    }
  };

  const placeholder = props.isWaitingForUserReply
    ? t("agent.desktop.promptReplyPlaceholder")
    : props.queuedDrafts.length > 0
      ? t("agent.desktop.queuedPromptPlaceholder")
      : rotatingPlaceholder;
  return (
    <div
      className={`agent-chat-composer relative mx-auto flex max-w-3xl flex-col gap-2 rounded-xl border border-border bg-background p-2 shadow-sm${pulsing ? " agent-composer-attention-pulse" : ""}`}
      data-attention-pulse={pulsing ? "" : undefined}
      onDragOver={props.onDragOver}
      onDrop={props.onDrop}
      ref={props.rootRef}
      data-testid="chat-composer"
      {...keepClear}
    >
      {props.queuedDrafts.length > 0 ? (
        <QueuedDraftList
          drafts={props.queuedDrafts}
          editingQueuedDraftId={props.editingQueuedDraftId}
          onEditQueuedDraft={props.onEditQueuedDraft}
          onRemoveQueuedDraft={props.onRemoveQueuedDraft}
          onResumeQueuedDraft={props.onResumeQueuedDraft}
        />
      ) : null}
      {props.attachments.length > 0 ? (
        <AttachmentChips attachments={props.attachments} onRemoveAttachment={props.onRemoveAttachment} />
      ) : null}
      {suggestions ? (
        <ComposerSuggestionList items={suggestions.items} highlighted={highlight} onChoose={choose} />
      ) : null}
      <div className="relative grid">
        {inlineHint ? (
          // Drawn under the transparent text area with the same box, so the hint follows the typed text.
          <div
            aria-hidden
            className="pointer-events-none absolute inset-0 overflow-hidden p-2 break-words whitespace-pre-wrap"
            data-testid="chat-composer-inline-hint"
          >
            <span className="invisible">{inlineHint.prefix}</span>
            <span className="text-muted-foreground/70">{inlineHint.hint}</span>
          </div>
        ) : null}
        <ComposerInput
          text={text}
          caret={caret}
          pendingCaret={pendingCaret}
          placeholder={inlineHint ? undefined : placeholder}
          onEdit={history.onEdit}
          onPromptChange={onPromptChange}
          onBlur={props.onPromptBlur}
          onKeyDown={onKeyDown}
          onPaste={props.onPaste}
        />
      </div>
      <ComposerButtons
        onAttachFile={props.onAttachFile}
        onAttachFolder={props.onAttachFolder}
        pickers={props.pickers}
        stopMode={stopMode}
        canSend={canSend}
        isSubmitting={isSubmitting}
        onCancelRunningTask={props.onCancelRunningTask}
        onSend={send}
      />
    </div>
  );
}

// The parts below take only what changes with them, so that a key, which
// re-renders the composer, leaves them (their icons and labels) alone.

const QueuedDraftList = memo(function QueuedDraftList({
  drafts,
  ...actions
}: { drafts: QueuedDraft[] } & Pick<
  ChatComposerProps,
  "editingQueuedDraftId" | "onEditQueuedDraft" | "onRemoveQueuedDraft" | "onResumeQueuedDraft"
>) {
  const { t } = useTranslation();
  return (
    <ul
      className="flex flex-col gap-1"
      aria-label={t("agent.desktop.queuedDraft.ariaLabel")}
      data-testid="queued-drafts"
    >
      {drafts.map((draft) => (
        <QueuedDraftRow key={draft.id} draft={draft} {...actions} />
      ))}
    </ul>
  );
});

const AttachmentChips = memo(function AttachmentChips({
  attachments,
  onRemoveAttachment,
}: Pick<ChatComposerProps, "attachments" | "onRemoveAttachment">) {
  const { t } = useTranslation();
  return (
    <ul className="flex flex-wrap items-end gap-1.5" aria-label={t("agent.desktop.attachedFiles")}>
      {attachments.map((a, i) => (
        <ComposerAttachmentChip
          key={a.path}
          attachment={a}
          label={attachmentReferenceLabel(attachments, i)}
          onRemove={() => onRemoveAttachment?.(a.path)}
        />
      ))}
    </ul>
  );
});

const ComposerButtons = memo(function ComposerButtons({
  onAttachFile,
  onAttachFolder,
  pickers,
  stopMode,
  canSend,
  isSubmitting,
  onCancelRunningTask,
  onSend,
}: Pick<ChatComposerProps, "onAttachFile" | "onAttachFolder" | "pickers" | "isSubmitting" | "onCancelRunningTask"> & {
  stopMode: boolean;
  canSend: boolean;
  onSend(): void;
}) {
  const { t } = useTranslation();
  return (
    <div className="agent-composer-buttons flex items-center">
      {onAttachFile ? (
        <IconButton icon={Paperclip} label={t("agent.desktop.attachFile")} onClick={onAttachFile} />
      ) : null}
      {onAttachFolder ? (
        <IconButton icon={FolderPlus} label={t("agent.desktop.attachFolder")} onClick={onAttachFolder} />
      ) : null}
      <div className="flex min-w-0 flex-1 items-center gap-2">{pickers}</div>
      {stopMode ? (
        <button
          type="button"
          className="flex size-8 shrink-0 items-center justify-center rounded-full bg-foreground text-background"
          aria-label={t("agent.desktop.cancelTask")}
          onClick={onCancelRunningTask}
          data-testid="chat-composer-stop"
        >
          <Square className="size-3.5 fill-current" />
        </button>
      ) : (
        <button
          type="button"
          className="flex size-8 shrink-0 items-center justify-center rounded-full bg-primary text-primary-foreground disabled:opacity-40"
          aria-label={t("agent.desktop.send")}
          disabled={!canSend}
          onClick={onSend}
          data-testid="chat-composer-send"
        >
          {isSubmitting ? <Spinner /> : <ArrowUp className="size-4" />}
        </button>
      )}
    </div>
  );
});

function QueuedDraftRow({
  draft,
  editingQueuedDraftId,
  onEditQueuedDraft,
  onRemoveQueuedDraft,
  onResumeQueuedDraft,
}: { draft: QueuedDraft } & Pick<
  ChatComposerProps,
  "editingQueuedDraftId" | "onEditQueuedDraft" | "onRemoveQueuedDraft" | "onResumeQueuedDraft"
>) {
  const { t } = useTranslation();
  const key = draft.clientRequestId || draft.id;
  const paused = draft.status === "paused";
  const editing = editingQueuedDraftId === draft.clientRequestId;
  return (
    <li
      className={`flex items-center gap-2 rounded-lg bg-muted px-2 py-1 text-sm${editing ? " ring-1 ring-primary" : ""}`}
      data-testid="queued-draft"
      data-status={draft.status}
      data-editing={editing || undefined}
    >
      {paused ? <Pause className="size-3.5 shrink-0" /> : <Spinner />}
      <span className="shrink-0 text-xs text-muted-foreground">
        {paused ? t("agent.desktop.queuedDraft.paused") : t("agent.desktop.queuedDraft.status")}
      </span>
      <span className="min-w-0 flex-1 truncate">{queuedPreview(draft.content)}</span>
      {draft.attachments.length > 0 ? (
        <span className="text-xs text-muted-foreground">
          {t("agent.desktop.queuedDraft.attachments", { count: draft.attachments.length })}
        </span>
      ) : null}
      {paused ? (
        <IconButton
          icon={Play}
          label={t("agent.desktop.queuedDraft.resume")}
          onClick={() => onResumeQueuedDraft(key)}
          testId="queued-draft-resume"
          small
        />
      ) : null}
      <IconButton
        icon={Pencil}
        label={t("agent.desktop.queuedDraft.edit")}
        onClick={() => onEditQueuedDraft(key)}
        testId="queued-draft-edit"
        small
      />
      <IconButton
        icon={X}
        label={t("agent.desktop.queuedDraft.remove")}
        onClick={() => onRemoveQueuedDraft(key)}
        testId="queued-draft-remove"
        small
      />
    </li>
  );
}

function IconButton({
  icon: Icon,
  label,
  onClick,
  testId,
  small = false,
}: {
  icon: LucideIcon;
  label: string;
  onClick(): void;
  testId?: string;
  small?: boolean;
}) {
  return (
    <button
      type="button"
      className={
        small
          ? "shrink-0 rounded p-1 hover:bg-background"
          : "agent-composer-icon-button shrink-0 rounded hover:bg-muted"
      }
      aria-label={label}
      onClick={onClick}
      data-testid={testId}
    >
      <Icon className={small ? "size-3.5" : "size-4"} />
    </button>
  );
}

/** Images and videos as tiles with their picture, other kinds as pills with an icon and the name. */
function ComposerAttachmentChip({
  attachment,
  label,
  onRemove,
}: {
  attachment: ChatAttachment;
  label: string;
  onRemove(): void;
}) {
  const { t } = useTranslation();
  const kind = attachmentKind(attachment);
  const picture = attachment.thumbnailUrl || attachment.previewUrl;
  const video = usePlayableAddress(kind === "video" ? (picture ?? "") : "");
  const remove = (
    <button
      type="button"
      aria-label={t("agent.desktop.removeAttachment", { name: attachment.name })}
      className="rounded-full p-0.5 hover:bg-background"
      onClick={onRemove}
    >
      <X className="size-3" />
    </button>
  );
  if ((kind === "image" || kind === "video") && picture) {
    return (
      <li
        className="relative flex flex-col items-center gap-0.5 rounded-lg bg-muted p-1 text-xs"
        data-testid="composer-attachment"
        data-kind={kind}
      >
        {kind === "video" ? (
          <span className="relative">
            <video src={video ?? undefined} className="size-14 rounded object-cover" muted preload="metadata" />
            <Play className="absolute inset-0 m-auto size-4 fill-current text-white" />
          </span>
        ) : (
          <img src={picture} alt={attachment.name} className="size-14 rounded object-cover" draggable={false} />
        )}
        <span className="font-medium">{label.slice(1)}</span>
        <span className="absolute -top-1 -right-1 rounded-full bg-background">{remove}</span>
      </li>
    );
  }
  const Icon = KIND_ICONS[kind];
  return (
    <li
      className="flex items-center gap-1 rounded-full bg-muted py-0.5 pr-1 pl-2 text-xs"
      data-testid="composer-attachment"
      data-kind={kind}
    >
      <Icon className="size-3.5" />
      <span className="font-medium">{label.slice(1)}</span>
      <span className="max-w-40 truncate text-muted-foreground">{attachment.name}</span>
      {remove}
    </li>
  );
}
