import { useRef, type ClipboardEvent, type DragEvent, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ConversationRecord, WorkflowProjectType } from "../bridge";
import { ChatComposer, type ChatComposerProps } from "../chat/composer/ChatComposer";
import type { MessageTextActions } from "../chat/render/MessageText";
import { ChatTranscript, type ChatTranscriptHandle, type ReportSelection } from "../chat/transcript/ChatTranscript";
import { useOlderTaskControls, type OlderTaskAnswers } from "../chat/transcript/useOlderTaskControls";
import type { RecoveryStatus } from "../chat/useChatSession";
import {
  useConversationMessages,
  useConversationPaging,
  type ConversationMessageStore,
  type ConversationPagingStore,
} from "../chat/useConversationPersistence";
import { ConversationReportDialog } from "../report/ConversationReportDialog";
import { isReportable } from "../report/reportPayload";
import { ReportSelectionBar } from "../report/ReportSelectionBar";
import type { ConversationReport } from "../report/useConversationReport";
import { useStoreSelector } from "../shared/externalStore";
import { DragRegion } from "../shared/ui/DragRegion";
import { ProjectTypeLanding, ProjectTypePicker } from "./ProjectTypePicker";
import { useMessageScroll } from "./useMessageScroll";

/** The chat column: the conversation's title bar, its transcript and the composer dock. */
export function ChatColumn({
  titleBarActions,
  conversation,
  typeLabel,
  typePicker,
  transcript,
  recovery,
  persistenceWarning,
  onRetryRecovery,
  sendError,
  composer,
  onPasteFiles,
  onDropFiles,
  messageActions,
  report,
}: {
  /** Reporting a problem with the open conversation. */
  report?: ConversationReport;
  /** The panel actions, at the top right while no panel is open. */
  titleBarActions?: ReactNode;
  conversation: ConversationRecord | null;
  typeLabel: string | null;
  /** The types offered for a new chat; empty when the choice is locked or none are loaded. */
  typePicker: { types: WorkflowProjectType[]; selectedId: string | null; onSelect(type: WorkflowProjectType): void };
  transcript: Omit<TranscriptRegionProps, "conversationId" | "showLanding" | "actions">;
  recovery: RecoveryStatus;
  persistenceWarning: boolean;
  onRetryRecovery(): void;
  /** The last send's failure in this conversation (or new chat), until the text changes. */
  sendError: string | null;
  /** The composer as the page sets it up; the column adds the paste and drop of files. */
  composer: Omit<ChatComposerProps, "onPaste" | "onDragOver" | "onDrop">;
  /** Files pasted into the prompt or dropped on the composer. */
  onPasteFiles?(files: File[]): void;
  onDropFiles?(files: File[]): void;
  /** What links and HTML documents in agent text open. */
  messageActions: MessageTextActions;
}) {
  const { t } = useTranslation();
  const conversationId = conversation?.id ?? null;

  const banner =
    recovery.status === "reconnecting"
      ? t("agent.desktop.recovery.reconnecting")
      : recovery.status === "failed"
        ? t("agent.desktop.recovery.failed", { error: recovery.error })
        : null;

  return (
    <div className="flex h-full min-h-0 flex-col">
      {/* Actions as far from the right edge as in the panels' title bars: they stay put when one opens. */}
      <DragRegion
        className="desktop-main-title-bar flex h-11 shrink-0 items-center gap-2 pr-3 pl-12"
        data-testid="conversation-title-bar"
      >
        {conversation?.title && typeLabel ? (
          <span
            className="agent-text-meta shrink-0 rounded bg-muted px-1.5 py-0.5 whitespace-nowrap"
            data-testid="conversation-project-type"
          >
            {typeLabel}
          </span>
        ) : null}
        {conversation?.title ? (
          <h2 className="min-w-0 truncate font-medium" data-testid="conversation-title">
            {conversation.title}
          </h2>
        ) : null}
        {report && !report.selecting ? (
          <ReportEntry store={transcript.messageStore} conversationId={conversationId} onEnter={report.enter} />
        ) : null}
        {titleBarActions ? <div className="ml-auto shrink-0">{titleBarActions}</div> : null}
      </DragRegion>
      {report?.selecting && conversationId ? (
        <ReportBar report={report} conversationId={conversationId} {...transcript} />
      ) : null}
      <TranscriptRegion
        conversationId={conversationId}
        showLanding={!conversation && typePicker.types.length > 0}
        {...transcript}
        actions={messageActions}
        reportSelection={report?.selecting ? { selectedIds: report.selectedIds, onToggle: report.toggle } : undefined}
      />
      <div className="shrink-0 px-6 pb-5" data-testid="chat-composer-dock">
        {sendError ? (
          <div className="mx-auto mb-2 max-w-3xl text-sm text-destructive" role="alert" data-testid="send-error-banner">
            {sendError}
          </div>
        ) : null}
        {banner ? (
          <div
            className="mx-auto mb-2 flex max-w-3xl items-center gap-2 text-sm text-muted-foreground"
            data-testid="recovery-banner"
            role="status"
          >
            <span className="min-w-0 flex-1">{banner}</span>
            {recovery.status === "failed" ? (
              <button type="button" className="underline" onClick={onRetryRecovery}>
                {t("agent.desktop.recovery.retry")}
              </button>
            ) : null}
          </div>
        ) : null}
        {recovery.status === "completed" && transcript.runningTaskId === null && conversation ? (
          <span className="sr-only">{t("agent.desktop.recovery.completed")}</span>
        ) : null}
        {persistenceWarning ? (
          <div className="mx-auto mb-2 max-w-3xl text-sm text-amber-600" role="status">
            {t("agent.desktop.recovery.persistenceWarning")}
          </div>
        ) : null}
        {!conversation && typePicker.types.length > 0 ? (
          <ProjectTypePicker
            types={typePicker.types}
            selectedId={typePicker.selectedId}
            onSelect={typePicker.onSelect}
          />
        ) : null}
        <ChatComposer
          {...composer}
          onPaste={(event: ClipboardEvent) => {
            const files = filesOf(event.clipboardData);
            if (files.length === 0 || !onPasteFiles) return;
            event.preventDefault();
            onPasteFiles(files);
          }}
          onDragOver={(event: DragEvent) => {
            if (onDropFiles && carriesFiles(event.dataTransfer)) event.preventDefault();
          }}
          onDrop={(event: DragEvent) => {
            const files = filesOf(event.dataTransfer);
            if (files.length === 0 || !onDropFiles) return;
            event.preventDefault();
            onDropFiles(files);
          }}
        />
      </div>
    </div>
  );
}

const carriesFiles = (data: DataTransfer | null) => Array.from(data?.types ?? []).includes("Files");
const filesOf = (data: DataTransfer | null): File[] => Array.from(data?.files ?? []);

/** The title bar's report entry, while the open conversation has messages. */
function ReportEntry({
  store,
  conversationId,
  onEnter,
}: {
  store: ConversationMessageStore;
  conversationId: string | null;
  onEnter(): void;
}) {
  const { t } = useTranslation();
  const hasMessages = useStoreSelector(store.subscribe, store.get, (all) =>
    conversationId ? (all[conversationId]?.length ?? 0) > 0 : false,
  );
  if (!hasMessages) return null;
  return (
    <button
      type="button"
      className="no-drag agent-text-meta shrink-0 rounded-md px-2 py-1 whitespace-nowrap text-muted-foreground hover:bg-accent"
      data-testid="report-entry"
      onClick={onEnter}
    >
      {t("agent.desktop.conversationReportEntry")}
    </button>
  );
}

/** The selection bar and the report dialog; mounted only while messages are being chosen. */
function ReportBar({
  report,
  conversationId,
  messageStore,
  pagingStore,
}: { report: ConversationReport; conversationId: string } & Pick<
  TranscriptRegionProps,
  "messageStore" | "pagingStore"
>) {
  const messages = useConversationMessages(messageStore, conversationId);
  const paging = useConversationPaging(pagingStore, conversationId);
  const total = messages.filter(isReportable).length;
  return (
    <>
      <ReportSelectionBar
        selected={report.selectedIds.size}
        total={total}
        onSelectAll={report.selectAll}
        onClear={report.clear}
        onContinue={report.openDialog}
        onCancel={report.cancel}
      />
      <ConversationReportDialog
        open={report.dialogOpen}
        totalCount={paging?.totalCount || messages.length}
        selectedCount={report.selectedIds.size}
        isSubmitting={report.submitting}
        onOpenChange={report.setDialogOpen}
        onSubmit={(form) => void report.submit(form)}
      />
    </>
  );
}

interface TranscriptRegionProps {
  reportSelection?: ReportSelection;
  conversationId: string | null;
  showLanding: boolean;
  messageStore: ConversationMessageStore;
  pagingStore: ConversationPagingStore;
  onLoadOlderMessages(): Promise<unknown>;
  runningTaskId: string | null;
  olderTask?: OlderTaskAnswers;
  actions: MessageTextActions;
}

/** The scrolling transcript; the only part of the column that re-renders as a reply streams. */
function TranscriptRegion({
  conversationId,
  showLanding,
  messageStore,
  pagingStore,
  onLoadOlderMessages,
  runningTaskId,
  olderTask,
  actions,
  reportSelection,
}: TranscriptRegionProps) {
  const olderTaskControls = useOlderTaskControls(olderTask);
  const scroll = useRef<HTMLDivElement>(null);
  const transcript = useRef<ChatTranscriptHandle>(null);
  const messages = useConversationMessages(messageStore, conversationId);
  const paging = useConversationPaging(pagingStore, conversationId);
  const last = messages[messages.length - 1];
  const onScroll = useMessageScroll(
    scroll,
    conversationId,
    `${messages.length}:${last?.id ?? ""}:${last?.content.length ?? 0}:${runningTaskId ?? ""}`,
    messages.length === 0,
    () => transcript.current?.scrollToBottom(),
  );
  return (
    <div
      className="conversation-scroll-region min-h-0 flex-1 overflow-y-auto px-6"
      ref={scroll}
      onScroll={onScroll}
      data-testid="conversation-scroll-region"
    >
      {conversationId && messages.length > 0 ? (
        <ChatTranscript
          ref={transcript}
          messages={messages}
          runningTaskId={runningTaskId}
          scrollElement={scroll}
          hasOlderMessages={paging?.hasMore ?? false}
          loadingOlderMessages={paging?.loadingOlder ?? false}
          olderMessagesError={paging?.loadOlderError ?? null}
          onLoadOlderMessages={onLoadOlderMessages}
          olderTask={olderTaskControls}
          actions={actions}
          reportSelection={reportSelection}
        />
      ) : showLanding ? (
        <ProjectTypeLanding />
      ) : null}
    </div>
  );
}
