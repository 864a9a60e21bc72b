import { useVirtualizer } from "@tanstack/react-virtual";
import { useRef } from "react";
import type { MessageItem, MessageKind } from "./messageItems";

const ROW_HEIGHT = 49;

/**
 * The rows of a history, drawn only where the list is scrolled to: a member
 * may hold tens of thousands of notifications. An expanded row is measured
 * with its content.
 */
export function HistoryList({
  kind,
  rows,
  unread,
  openId,
  onChoose,
  badge,
}: {
  kind: MessageKind;
  rows: MessageItem[];
  unread: Set<string>;
  openId: string | null;
  onChoose(item: MessageItem): void;
  badge(isUnread: boolean): string;
}) {
  const scroller = useRef<HTMLDivElement>(null);
  const virtualizer = useVirtualizer({
    count: rows.length,
    getScrollElement: () => scroller.current,
    estimateSize: () => ROW_HEIGHT,
    getItemKey: (index) => rows[index].announcementId,
    overscan: 8,
    initialRect: { width: 768, height: 600 },
  });
  return (
    <div
      ref={scroller}
      className="max-h-[calc(100vh-14rem)] overflow-auto rounded-lg border border-border"
      data-testid={`${kind}-history-list`}
    >
      <ul className="relative" style={{ height: virtualizer.getTotalSize() }}>
        {virtualizer.getVirtualItems().map((row) => {
          const item = rows[row.index];
          const isUnread = unread.has(item.announcementId);
          const expanded = kind === "notification" && openId === item.announcementId;
          return (
            <li
              key={row.key}
              ref={virtualizer.measureElement}
              data-index={row.index}
              className="absolute inset-x-0 top-0 border-b border-border last:border-b-0"
              style={{ transform: `translateY(${row.start}px)` }}
              data-testid={`${kind}-history-row`}
            >
              <button
                type="button"
                className="flex w-full items-center justify-between gap-3 px-4 py-3 text-left hover:bg-muted"
                aria-expanded={kind === "notification" ? expanded : undefined}
                onClick={() => onChoose(item)}
              >
                <span className="min-w-0 truncate font-medium">{item.title}</span>
                <span
                  className={`shrink-0 rounded-full px-2 py-0.5 text-xs ${isUnread ? "bg-destructive/15 text-destructive" : "bg-muted text-muted-foreground"}`}
                >
                  {badge(isUnread)}
                </span>
              </button>
              {expanded ? (
                <div className="px-4 pb-3 text-sm whitespace-pre-wrap text-muted-foreground">{item.content}</div>
              ) : null}
            </li>
          );
        })}
      </ul>
    </div>
  );
}
