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
import { buildTranscriptItems, type TranscriptItem } from "./transcriptItems";
import { ActivityGroupView, EventCard, LiveStatus, MessageRow, useLiveMs } from "./TranscriptRows";

export const ROW_ESTIMATE_PX = 96;
export const VIRTUALIZE_ABOVE_ROWS = 200;
const OVERSCAN_ROWS = 10;
const LOAD_OLDER_TOP_PX = 288;
const PAGING_ROW_KEY = "paging-status";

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
}

type Row = { key: string; item: TranscriptItem | null };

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
  },
  ref,
) {
  const { t } = useTranslation();
  const items = useMemo(() => buildTranscriptItems(messages, runningTaskId), [messages, runningTaskId]);
  const rows = useMemo<Row[]>(
    () => [{ key: PAGING_ROW_KEY, item: null }, ...items.map((item) => ({ key: item.key, item }))],
    [items],
  );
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

  const renderRow = (row: Row, index: number) => {
    const spacing = index <= 1 || rows[index - 1]?.item?.type === "live" ? "" : "pt-4";
    if (!row.item)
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
    const item = row.item;
    return (
      <div className={spacing}>
        {item.type === "message" ? (
          <MessageRow item={item} actions={actions} />
        ) : item.type === "group" ? (
          <ActivityGroupView item={item} liveMs={!item.completed ? liveMs : null} />
        ) : item.type === "card" ? (
          <EventCard row={item.row} />
        ) : item.type === "divider" ? (
          <div className="flex items-center gap-2 text-xs text-muted-foreground" data-testid="compaction-divider">
            <span className="h-px flex-1 bg-border" />
            {t("agent.desktop.contextCompactionDivider")}
            <span className="h-px flex-1 bg-border" />
          </div>
        ) : (
          <LiveStatus item={item} />
        )}
      </div>
    );
  };

  if (!virtual)
    return (
      <div className="mx-auto flex max-w-3xl flex-col py-4" data-testid="chat-transcript" data-row-count={rows.length}>
        {rows.map((row, index) => (
          <div key={row.key} data-row-key={row.key} data-testid="transcript-row">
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
      data-testid="chat-transcript"
      data-virtual="true"
      data-row-count={rows.length}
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
