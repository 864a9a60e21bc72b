import { ArrowUp, FolderPlus, Paperclip, Pause, Pencil, Play, Square, X } from "lucide-react";
import { useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { Spinner } from "../../shared/ui/Spinner";
import { attachmentReferenceLabel, type ChatAttachment } from "../attachments/attachmentKinds";
import type { QueuedDraft } from "../useChatSession";
import { usePromptHistory } from "./usePromptHistory";

const MIN_HEIGHT = 84;
const MAX_HEIGHT = 240;
const QUEUED_PREVIEW_CHARS = 36;

export function queuedPreview(text: string): string {
  const chars = Array.from(text);
  return chars.length > QUEUED_PREVIEW_CHARS ? `${chars.slice(0, QUEUED_PREVIEW_CHARS).join("")}...` : text;
}

export interface ChatComposerProps {
  prompt: string;
  onPromptChange(text: string): void;
  onPromptBlur?(): void;
  attachments: ChatAttachment[];
  onAttachFile?(): void;
  onAttachFolder?(): void;
  onRemoveAttachment?(path: string): void;
  queuedDrafts: QueuedDraft[];
  promptHistory: string[];
  promptHistoryScopeKey: string | null;
  isSending: boolean;
  isSubmitting: boolean;
  placeholder: string;
  onSendPrompt(): void;
  onCancelRunningTask(): void;
  onEditQueuedDraft(id: string): void;
  onRemoveQueuedDraft(id: string): void;
  onResumeQueuedDraft(id: string): void;
  /** Pickers (project type, project, model) the page puts beside the buttons. */
  pickers?: ReactNode;
}

/** Where the user writes to the agent: the prompt, attachments, the queue and the send/stop button. */
export function ChatComposer(props: ChatComposerProps) {
  const { t } = useTranslation();
  const { prompt, onPromptChange, isSending, isSubmitting } = props;
  const textarea = useRef<HTMLTextAreaElement>(null);
  const history = usePromptHistory(props.promptHistory, props.promptHistoryScopeKey, prompt, onPromptChange);

  useLayoutEffect(() => {
    const el = textarea.current;
    if (!el) return;
    el.style.height = "auto";
    el.style.height = `${Math.min(MAX_HEIGHT, Math.max(MIN_HEIGHT, el.scrollHeight))}px`;
    el.style.overflowY = el.scrollHeight > MAX_HEIGHT ? "auto" : "hidden";
  }, [prompt]);

  const hasText = prompt.trim() !== "";
  const stopMode = isSending && !hasText;
  const canSend = !isSubmitting && hasText;

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.nativeEvent.isComposing) return;
    const modifier = event.shiftKey || event.altKey || event.metaKey || event.ctrlKey;
    if (!modifier && history.onKeyDown(event)) return;
    if (event.key === "Enter" && !modifier) {
      event.preventDefault();
      if (canSend) props.onSendPrompt();
    }
  };

  const placeholder = props.queuedDrafts.length > 0 ? t("agent.desktop.queuedPromptPlaceholder") : props.placeholder;
  return (
    <div className="agent-chat-composer mx-auto flex max-w-3xl flex-col gap-2 rounded-xl border border-border bg-background p-2 shadow-sm">
      {props.queuedDrafts.length > 0 ? (
        <ul
          className="flex flex-col gap-1"
          aria-label={t("agent.desktop.queuedDraft.ariaLabel")}
          data-testid="queued-drafts"
        >
          {props.queuedDrafts.map((draft) => (
            <QueuedDraftRow key={draft.id} draft={draft} {...props} />
          ))}
        </ul>
      ) : null}
      {props.attachments.length > 0 ? (
        <ul className="flex flex-wrap gap-1.5" aria-label={t("agent.desktop.attachedFiles")}>
          {props.attachments.map((a, i) => (
            <li
              key={a.path}
              className="flex items-center gap-1 rounded-full bg-muted py-0.5 pr-1 pl-2 text-xs"
              data-testid="composer-attachment"
            >
              <span className="font-medium">{attachmentReferenceLabel(props.attachments, i).slice(1)}</span>
              <span className="max-w-40 truncate text-muted-foreground">{a.name}</span>
              <button
                type="button"
                aria-label={t("agent.desktop.removeAttachment", { name: a.name })}
                className="rounded-full p-0.5 hover:bg-background"
                onClick={() => props.onRemoveAttachment?.(a.path)}
              >
                <X className="size-3" />
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      <textarea
        ref={textarea}
        className="max-h-60 min-h-[84px] resize-none bg-transparent p-2 outline-none"
        placeholder={placeholder}
        value={prompt}
        onChange={(e) => {
          history.onEdit();
          onPromptChange(e.target.value);
        }}
        onBlur={props.onPromptBlur}
        onKeyDown={onKeyDown}
        data-testid="chat-composer-input"
      />
      <div className="flex items-center gap-2">
        {props.onAttachFile ? (
          <button
            type="button"
            className="rounded p-1.5 hover:bg-muted"
            aria-label={t("agent.desktop.attachFile")}
            onClick={props.onAttachFile}
          >
            <Paperclip className="size-4" />
          </button>
        ) : null}
        {props.onAttachFolder ? (
          <button
            type="button"
            className="rounded p-1.5 hover:bg-muted"
            aria-label={t("agent.desktop.attachFolder")}
            onClick={props.onAttachFolder}
          >
            <FolderPlus className="size-4" />
          </button>
        ) : null}
        <div className="flex min-w-0 flex-1 items-center gap-2">{props.pickers}</div>
        {stopMode ? (
          <button
            type="button"
            className="flex size-8 items-center justify-center rounded-full bg-foreground text-background"
            aria-label={t("agent.desktop.cancelTask")}
            onClick={props.onCancelRunningTask}
            data-testid="chat-composer-stop"
          >
            <Square className="size-3.5 fill-current" />
          </button>
        ) : (
          <button
            type="button"
            className="flex size-8 items-center justify-center rounded-full bg-primary text-primary-foreground disabled:opacity-40"
            aria-label={t("agent.desktop.send")}
            disabled={!canSend}
            onClick={props.onSendPrompt}
            data-testid="chat-composer-send"
          >
            {isSubmitting ? <Spinner /> : <ArrowUp className="size-4" />}
          </button>
        )}
      </div>
    </div>
  );
}

function QueuedDraftRow({
  draft,
  onEditQueuedDraft,
  onRemoveQueuedDraft,
  onResumeQueuedDraft,
}: { draft: QueuedDraft } & Pick<
  ChatComposerProps,
  "onEditQueuedDraft" | "onRemoveQueuedDraft" | "onResumeQueuedDraft"
>) {
  const { t } = useTranslation();
  const key = draft.clientRequestId || draft.id;
  const paused = draft.status === "paused";
  return (
    <li
      className="flex items-center gap-2 rounded-lg bg-muted px-2 py-1 text-sm"
      data-testid="queued-draft"
      data-status={draft.status}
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
        <button
          type="button"
          className="rounded p-1 hover:bg-background"
          aria-label={t("agent.desktop.queuedDraft.resume")}
          onClick={() => onResumeQueuedDraft(key)}
          data-testid="queued-draft-resume"
        >
          <Play className="size-3.5" />
        </button>
      ) : null}
      <button
        type="button"
        className="rounded p-1 hover:bg-background"
        aria-label={t("agent.desktop.queuedDraft.edit")}
        onClick={() => onEditQueuedDraft(key)}
      >
        <Pencil className="size-3.5" />
      </button>
      <button
        type="button"
        className="rounded p-1 hover:bg-background"
        aria-label={t("agent.desktop.queuedDraft.remove")}
        onClick={() => onRemoveQueuedDraft(key)}
        data-testid="queued-draft-remove"
      >
        <X className="size-3.5" />
      </button>
    </li>
  );
}
