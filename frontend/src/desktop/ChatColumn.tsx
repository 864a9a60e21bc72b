import { ArrowUp } from "lucide-react";
import type { KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import type { ConversationRecord, ProjectionMessage, WorkflowProjectType } from "../bridge";
import { DragRegion } from "../shared/ui/DragRegion";
import { Spinner } from "../shared/ui/Spinner";
import { ProjectTypeLanding, ProjectTypePicker } from "./ProjectTypePicker";

// The chat column's frame: the conversation's title bar, the message region
// and the composer dock. The transcript and the full composer live in chat/.
export function ChatColumn({
  conversation,
  typeLabel,
  pickerTypes,
  selectedTypeId,
  onSelectType,
  messages,
  prompt,
  sending,
  onPromptChange,
  onSend,
}: {
  conversation: ConversationRecord | null;
  typeLabel: string | null;
  /** The types offered for a new chat; empty when the choice is locked or none are loaded. */
  pickerTypes: WorkflowProjectType[];
  selectedTypeId: string | null;
  onSelectType(type: WorkflowProjectType): void;
  messages: ProjectionMessage[];
  prompt: string;
  sending: boolean;
  onPromptChange(text: string): void;
  onSend(): void;
}) {
  const { t } = useTranslation();
  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === "Enter" && !event.shiftKey && !event.nativeEvent.isComposing) {
      event.preventDefault();
      onSend();
    }
  };
  return (
    <div className="flex h-full min-h-0 flex-col">
      <DragRegion className="flex h-11 shrink-0 items-center gap-2 px-12" data-testid="conversation-title-bar">
        {conversation?.title && typeLabel ? (
          <span className="agent-text-meta rounded bg-muted px-1.5 py-0.5" data-testid="conversation-project-type">
            {typeLabel}
          </span>
        ) : null}
        {conversation?.title ? (
          <h2 className="truncate font-medium" data-testid="conversation-title">
            {conversation.title}
          </h2>
        ) : null}
      </DragRegion>
      <div className="min-h-0 flex-1 overflow-y-auto px-6" data-testid="conversation-scroll-region">
        {messages.length > 0 ? (
          <ol className="mx-auto flex max-w-3xl flex-col gap-3 py-4">
            {messages.map((m) => (
              <li key={m.id} data-role={m.role} className="agent-text-chat whitespace-pre-wrap">
                {m.content}
              </li>
            ))}
          </ol>
        ) : pickerTypes.length > 0 ? (
          <ProjectTypeLanding />
        ) : null}
      </div>
      <div className="shrink-0 px-6 pb-5" data-testid="chat-composer-dock">
        {messages.length === 0 && pickerTypes.length > 0 ? (
          <ProjectTypePicker types={pickerTypes} selectedId={selectedTypeId} onSelect={onSelectType} />
        ) : null}
        <div className="agent-chat-composer mx-auto flex max-w-3xl items-end gap-2 rounded-xl border border-border bg-background p-2 shadow-sm">
          <textarea
            className="max-h-60 min-h-[84px] flex-1 resize-none bg-transparent p-2 outline-none"
            placeholder={t("agent.desktop.composerPlaceholder")}
            value={prompt}
            onChange={(e) => onPromptChange(e.target.value)}
            onKeyDown={onKeyDown}
            data-testid="chat-composer-input"
          />
          <button
            type="button"
            className="flex size-8 items-center justify-center rounded-full bg-primary text-primary-foreground disabled:opacity-40"
            aria-label={t("agent.desktop.composerSend")}
            disabled={sending || !prompt.trim()}
            onClick={onSend}
            data-testid="chat-composer-send"
          >
            {sending ? <Spinner /> : <ArrowUp className="size-4" />}
          </button>
        </div>
      </div>
    </div>
  );
}
