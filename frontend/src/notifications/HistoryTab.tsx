import { useCallback, useEffect, useMemo, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import type { TextName } from "../shared/lib/textKeys";
import { FullWindowPanel } from "../shared/ui/FullWindowPanel";
import { HistoryList } from "./HistoryList";
import { messageApi, UNREAD_PAGE_SIZE, type MessageItem, type MessageKind } from "./messageItems";
import type { MessageQueue } from "./useMessageQueue";

const HISTORY_PAGE_SIZE = 50;

/** A text both kinds' history lists have, each in its own words. */
type HistoryText = TextName<"announcement.history"> & TextName<"notification.history">;
const BUTTON = "rounded-md border border-border px-3 py-1.5 text-sm hover:bg-muted disabled:opacity-50";

/**
 * The history of one kind with its unread badges. Announcements open in a
 * panel of their own; notifications expand in place.
 */
export function HistoryTab({
  kind,
  queue,
  isActive,
  lang,
}: {
  kind: MessageKind;
  queue: MessageQueue;
  isActive: boolean;
  lang: string;
}) {
  const { t } = useTranslation();
  const api = useMemo(() => messageApi(kind), [kind]);
  const [rows, setRows] = useState<MessageItem[]>([]);
  const [unread, setUnread] = useState<Set<string>>(new Set());
  const [loading, setLoading] = useState(false);
  const [marking, setMarking] = useState(false);
  const [openId, setOpenId] = useState<string | null>(null);
  const { markReadFromHistory, queue: unreadQueue } = queue;
  const key = (text: HistoryText) => t(`${kind}.history.${text}`);

  const load = useCallback(async () => {
    setLoading(true);
    const [history, unreadList] = await Promise.all([
      api.listHistory(lang, HISTORY_PAGE_SIZE).catch((error) => {
        console.warn(`[${kind}] loadHistory failed`, error);
        return { rows: [] as MessageItem[], total: 0 };
      }),
      api.listUnread(lang).catch(() => unreadQueue),
    ]);
    setRows(history.rows);
    setUnread(new Set(unreadList.map((item) => item.announcementId)));
    setLoading(false);
  }, [api, kind, lang, unreadQueue]);

  useEffect(() => {
    if (!isActive) return;
    setOpenId(null);
    void load();
    // Loads when the tab becomes active, not when the queue moves.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [isActive]);

  const markAllRead = async () => {
    setMarking(true);
    try {
      for (;;) {
        const batch = await api.listUnread(lang);
        if (batch.length === 0) break;
        await Promise.all(batch.map((item) => markReadFromHistory(item)));
        if (batch.length < UNREAD_PAGE_SIZE) break;
      }
      await load();
    } catch (error) {
      console.warn(`[${kind}] markAllRead failed`, error);
      toast.error(key("markAllReadFailed"));
    } finally {
      setMarking(false);
    }
  };

  const choose = (item: MessageItem) => {
    const id = item.announcementId;
    const opening = openId !== id;
    setOpenId(opening ? id : null);
    if (!opening || !unread.has(id)) return;
    markReadFromHistory(item).then(
      () =>
        setUnread((current) => {
          const next = new Set(current);
          next.delete(id);
          return next;
        }),
      (error) => {
        console.warn(`[${kind}] markRead failed`, error);
        toast.error(key("markReadFailed"));
      },
    );
  };

  const opened = kind === "announcement" ? rows.find((row) => row.announcementId === openId) : undefined;
  return (
    <div className="flex flex-col gap-3" data-testid={`${kind}-history`}>
      <div className="flex gap-2">
        <button
          type="button"
          className={BUTTON}
          data-testid={`${kind}-mark-all-read`}
          disabled={loading || marking || unread.size === 0}
          onClick={() => void markAllRead()}
        >
          {key(marking ? "markingAllRead" : "markAllRead")}
        </button>
        <button type="button" className={BUTTON} disabled={loading || marking} onClick={() => void load()}>
          {key(loading ? "refreshing" : "refresh")}
        </button>
      </div>
      {loading && rows.length === 0 ? (
        <div className="text-muted-foreground">{key("loading")}</div>
      ) : rows.length === 0 ? (
        <div className="text-muted-foreground">{key("empty")}</div>
      ) : (
        <HistoryList
          kind={kind}
          rows={rows}
          unread={unread}
          openId={openId}
          onChoose={choose}
          badge={(isUnread) => key(isUnread ? "unread" : "read")}
        />
      )}
      <FullWindowPanel
        isOpen={opened !== undefined}
        title={opened?.title ?? ""}
        onClose={() => setOpenId(null)}
        captureEscape
      >
        <div className="whitespace-pre-wrap">{opened?.content}</div>
      </FullWindowPanel>
    </div>
  );
}
