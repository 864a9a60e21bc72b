import { useVirtualizer } from "@tanstack/react-virtual";
import {
  forwardRef,
  useCallback,
  useEffect,
  useImperativeHandle,
  useLayoutEffect,
  useMemo,
  useRef,
  type RefObject,
} from "react";
import { useTranslation } from "react-i18next";
import type { ProjectionMessage } from "../../bridge";
import type { MessageTextActions } from "../render/MessageText";
import { taskOfMessage } from "../turn/messageMetadata";
import { olderTaskStatus, type OlderTaskStatus } from "./olderTaskStatus";
import { EventCard, OlderTaskStatusView, type OlderTaskControls } from "./TaskCards";
import { buildTranscriptItems, type TranscriptItem } from "./transcriptItems";
import { ActivityGroupView, LiveStatus, MessageRow, ThinkingText, useLiveMs } from "./TranscriptRows";

export const ROW_ESTIMATE_PX = 96;
export const VIRTUALIZE_ABOVE_ROWS = 200;
const OVERSCAN_ROWS = 10;
const LOAD_OLDER_TOP_PX = 288;
const PAGING_ROW_KEY = "paging-status";
const OLDER_STATUS_ROW_KEY = "older-task-status";

export interface ChatTranscriptHandle {
  scrollToBottom(): void;
}

export interface ChatTranscriptProps {
  messages: ProjectionMessage[];
  runningTaskId: string | null;
  scrollElement: RefObject<HTMLDivElement | null>;
  hasOlderMessages: boolean;
  loadingOlderMessages: boolean;
  olderMessagesError: string | null;
  onLoadOlderMessages(): Promise<unknown>;
  actions?: MessageTextActions;
  /** The conversation's older task that still runs, and how to answer it. */
  olderTask?: OlderTaskControls;
  /** Choosing messages for a problem report: a check box on every message. */
  reportSelection?: ReportSelection;
}

export interface ReportSelection {
  selectedIds: ReadonlySet<string>;
  onToggle(messageId: string): void;
}

type MessageItem = Extract<TranscriptItem, { type: "message" }>;
type Row =
  | { key: string; kind: "paging" }
  | { key: string; kind: "item"; item: TranscriptItem; message?: MessageItem }
  | { key: string; kind: "older"; status: OlderTaskStatus };

const isReportable = (item: TranscriptItem): item is MessageItem =>
  item.type === "message" && (item.message.role === "user" || item.message.role === "assistant");

/** The transcript's rows: the paging status first, the older task's status last; when choosing messages for a report, a finished group goes with the message after it. */
function rowsOf(items: TranscriptItem[], status: OlderTaskStatus | null, reporting: boolean): Row[] {
  const rows: Row[] = [{ key: PAGING_ROW_KEY, kind: "paging" }];
  for (let i = 0; i < items.length; i++) {
    const item = items[i];
    const next = items[i + 1];
    if (reporting && item.type === "group" && item.completed && next && isReportable(next)) {
      rows.push({ key: next.key, kind: "item", item, message: next });
      i += 1;
    } else rows.push({ key: item.key, kind: "item", item });
  }
  if (status) rows.push({ key: OLDER_STATUS_ROW_KEY, kind: "older", status });
  return rows;
}

/** The open conversation: messages, folded activity, cards and the live turn status, virtualised when long. */
export const ChatTranscript = forwardRef<ChatTranscriptHandle, ChatTranscriptProps>(function ChatTranscript(
  {
    messages,
    runningTaskId,
    scrollElement,
    hasOlderMessages,
    loadingOlderMessages,
    olderMessagesError,
    onLoadOlderMessages,
    actions,
    olderTask,
    reportSelection,
  },
  ref,
) {
  const { t } = useTranslation();
  const items = useMemo(() => buildTranscriptItems(messages, runningTaskId), [messages, runningTaskId]);
  const olderTaskId = olderTask?.runningTaskId ?? null;
  const status = useMemo(() => olderTaskStatus(messages, olderTaskId), [messages, olderTaskId]);
  const reporting = reportSelection !== undefined;
  const rows = useMemo(() => rowsOf(items, status, reporting), [items, status, reporting]);
  const virtual = rows.length > VIRTUALIZE_ABOVE_ROWS;
  const virtualizer = useVirtualizer({
    count: virtual ? rows.length : 0,
    getScrollElement: () => scrollElement.current,
    estimateSize: () => ROW_ESTIMATE_PX,
    overscan: OVERSCAN_ROWS,
    getItemKey: (index) => rows[index]?.key ?? index,
  });

  useImperativeHandle(
    ref,
    () => ({
      scrollToBottom() {
        const el = scrollElement.current;
        if (!el) return;
        el.scrollTop = Math.max(
          el.scrollHeight,
          virtual ? virtualizer.getTotalSize() : 0,
          rows.length * ROW_ESTIMATE_PX,
        );
      },
    }),
    [rows.length, scrollElement, virtual, virtualizer],
  );

  // Older pages load only after the user has touched the view, and keep the first visible row in place.
  const touched = useRef(false);
  const anchor = useRef<{ key: string; offset: number } | null>(null);
  const firstVisible = useCallback((): { key: string; offset: number } | null => {
    const el = scrollElement.current;
    if (!el) return null;
    const top = el.getBoundingClientRect().top;
    for (const node of el.querySelectorAll<HTMLElement>("[data-row-key]")) {
      if (node.dataset.rowKey === PAGING_ROW_KEY) continue;
      const rect = node.getBoundingClientRect();
      if (rect.bottom > top) return { key: node.dataset.rowKey!, offset: rect.top - top };
    }
    return null;
  }, [scrollElement]);

  const maybeLoadOlder = useCallback(() => {
    const el = scrollElement.current;
    if (!el || !touched.current || !hasOlderMessages || loadingOlderMessages || olderMessagesError) return;
    // The position itself, not the virtualiser's rows: those update only after this scroll event.
    if (el.scrollTop > LOAD_OLDER_TOP_PX) return;
    anchor.current = firstVisible();
    void onLoadOlderMessages();
  }, [scrollElement, hasOlderMessages, loadingOlderMessages, olderMessagesError, firstVisible, onLoadOlderMessages]);

  useEffect(() => {
    const el = scrollElement.current;
    if (!el) return;
    // At the very top a wheel or key moves nothing and no scroll event comes, so these check too.
    const touch = () => {
      touched.current = true;
      maybeLoadOlder();
    };
    const events = ["wheel", "touchstart", "pointerdown", "keydown"] as const;
    events.forEach((name) => el.addEventListener(name, touch, { passive: true }));
    el.addEventListener("scroll", maybeLoadOlder, { passive: true });
    return () => {
      events.forEach((name) => el.removeEventListener(name, touch));
      el.removeEventListener("scroll", maybeLoadOlder);
    };
  }, [scrollElement, maybeLoadOlder]);

  useLayoutEffect(() => {
    const saved = anchor.current;
    const el = scrollElement.current;
    if (!saved || !el || loadingOlderMessages) return;
    anchor.current = null;
    const index = rows.findIndex((r) => r.key === saved.key);
    if (index < 0) return;
    const restore = () => {
      const node = el.querySelector<HTMLElement>(`[data-row-key="${CSS.escape(saved.key)}"]`);
      if (!node) return false;
      el.scrollTop += node.getBoundingClientRect().top - el.getBoundingClientRect().top - saved.offset;
      return true;
    };
    if (virtual) {
      const [offset] = virtualizer.getOffsetForIndex(index, "start") ?? [0];
      virtualizer.scrollToOffset(Math.max(0, offset - saved.offset));
      requestAnimationFrame(() => restore());
    } else restore();
  }, [rows, loadingOlderMessages, scrollElement, virtual, virtualizer]);

  const liveItem = items.find((i) => i.type === "live");
  const liveMs = useLiveMs(liveItem?.type === "live" ? liveItem.startMs : null);
  const hiddenTaskId = status?.taskId ?? null;

  const renderItem = (item: TranscriptItem, afterLive = false) =>
    item.type === "message" ? (
      <MessageRow
        item={item}
        actions={actions}
        hideTime={olderTaskId !== null && taskOfMessage(item.message) === olderTaskId}
      />
    ) : item.type === "group" ? (
      <ActivityGroupView
        item={item}
        liveMs={!item.completed ? liveMs : null}
        hiddenTaskId={hiddenTaskId}
        inline={afterLive && !item.completed}
      />
    ) : item.type === "card" ? (
      <EventCard row={item.row} controls={olderTask} />
    ) : item.type === "divider" ? (
      <div className="flex items-center gap-2 text-xs text-muted-foreground" data-testid="compaction-divider">
        <span className="h-px flex-1 bg-border" />
        {t("agent.desktop.contextCompactionDivider")}
        <span className="h-px flex-1 bg-border" />
      </div>
    ) : item.type === "thinking" ? (
      <ThinkingText text={t("agent.desktop.thinkingStatus")} />
    ) : (
      <LiveStatus item={item} />
    );

  const renderRow = (row: Row, index: number) => {
    const previous = rows[index - 1];
    const afterLive = previous?.kind === "item" && previous.item.type === "live";
    const afterDoneGroup = previous?.kind === "item" && previous.item.type === "group" && previous.item.completed;
    const isMessage = row.kind === "item" && (row.message ?? row.item).type === "message";
    const spacing = index <= 1 || afterLive ? "" : afterDoneGroup && isMessage ? "pt-1.5" : "pt-4";
    if (row.kind === "paging")
      return (
        <div className="text-center text-xs text-muted-foreground" data-testid="paging-status">
          {loadingOlderMessages ? t("agent.desktop.conversationHistoryLoadingOlder") : null}
          {olderMessagesError ? (
            <span>
              {t("agent.desktop.conversationHistoryLoadOlderFailed", { error: olderMessagesError })}{" "}
              <button type="button" className="underline" onClick={() => void onLoadOlderMessages()}>
                {t("agent.desktop.conversationHistoryRetryOlder")}
              </button>
            </span>
          ) : null}
        </div>
      );
    if (row.kind === "older")
      return (
        <div className={spacing}>
          <OlderTaskStatusView status={row.status} />
        </div>
      );
    const selectable = row.message ?? (isReportable(row.item) ? row.item : null);
    if (!reportSelection || !selectable) return <div className={spacing}>{renderItem(row.item, afterLive)}</div>;
    const id = selectable.message.id;
    return (
      <div className={`flex items-start gap-3 ${spacing}`}>
        <input
          type="checkbox"
          className="mt-1.5 size-4 shrink-0"
          aria-label={t("agent.desktop.conversationReportSelectMessage")}
          checked={reportSelection.selectedIds.has(id)}
          onChange={() => reportSelection.onToggle(id)}
          data-testid="report-message-checkbox"
        />
        <div className="flex min-w-0 flex-1 flex-col gap-1.5">
          {renderItem(row.item)}
          {row.message ? renderItem(row.message) : null}
        </div>
      </div>
    );
  };

  // What the transcript holds and whether older pages remain, for what looks at it from outside.
  const marks = {
    "data-testid": "chat-transcript",
    "data-row-count": rows.length,
    "data-older-messages": loadingOlderMessages
      ? "loading"
      : olderMessagesError
        ? "failed"
        : hasOlderMessages
          ? "more"
          : "none",
  };
  if (!virtual)
    return (
      <div className="mx-auto flex max-w-3xl flex-col py-4" {...marks}>
        {rows.map((row, index) => (
          <div key={row.key} className="transcript-row" data-row-key={row.key} data-testid="transcript-row">
            {renderRow(row, index)}
          </div>
        ))}
      </div>
    );
  const virtualItems = virtualizer.getVirtualItems();
  return (
    <div
      className="relative mx-auto max-w-3xl py-4"
      style={{ height: scrollElement.current ? virtualizer.getTotalSize() : rows.length * ROW_ESTIMATE_PX }}
      data-virtual="true"
      {...marks}
    >
      {virtualItems.map((v) => (
        <div
          key={v.key}
          ref={virtualizer.measureElement}
          data-index={v.index}
          data-row-key={rows[v.index].key}
          data-testid="transcript-row"
          className="absolute top-0 left-0 w-full"
          style={{ transform: `translateY(${v.start}px)` }}
        >
          {renderRow(rows[v.index], v.index)}
        </div>
      ))}
    </div>
  );
});
