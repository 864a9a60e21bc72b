import { useCallback, useMemo, useRef, useState } from "react";
import { messageApi, type MessageItem, type MessageKind } from "./messageItems";

export type QueueStatus = "idle" | "loading" | "error";

export interface UnreadResult {
  unread: MessageItem[];
  newItems: MessageItem[];
}

export interface MessageQueue {
  queue: MessageItem[];
  status: QueueStatus;
  unreadCount: number;
  newArrivalToken: number;
  bootstrap(lang: string): Promise<UnreadResult>;
  refreshUnreadSilently(lang: string): Promise<UnreadResult>;
  markReadFromHistory(item: MessageItem): Promise<void>;
  reset(): void;
}

const NOTHING: UnreadResult = { unread: [], newItems: [] };

export const inertQueue: MessageQueue = {
  queue: [],
  status: "idle",
  unreadCount: 0,
  newArrivalToken: 0,
  bootstrap: async () => NOTHING,
  refreshUnreadSilently: async () => NOTHING,
  markReadFromHistory: async () => undefined,
  reset: () => undefined,
};

/**
 * The unread items of one kind. The first list after a reset only sets what
 * is known; later lists with ids not seen before count as new arrivals.
 */
export function useMessageQueue(kind: MessageKind): MessageQueue {
  const api = useMemo(() => messageApi(kind), [kind]);
  const [queue, setQueue] = useState<MessageItem[]>([]);
  const [status, setStatus] = useState<QueueStatus>("idle");
  const [newArrivalToken, setToken] = useState(0);
  const known = useRef({ ids: new Set<string>(), loaded: false, epoch: 0 });
  const booting = useRef<Promise<UnreadResult> | null>(null);

  const apply = useCallback((list: MessageItem[], signal: boolean): MessageItem[] => {
    const state = known.current;
    const newItems = state.loaded ? list.filter((item) => !state.ids.has(item.announcementId)) : [];
    state.ids = new Set(list.map((item) => item.announcementId));
    state.loaded = true;
    setQueue(list);
    setStatus("idle");
    if (signal && newItems.length > 0) setToken((token) => token + 1);
    return newItems;
  }, []);

  const bootstrap = useCallback(
    (lang: string) => {
      if (booting.current) return booting.current;
      const epoch = known.current.epoch;
      setStatus("loading");
      const running = api.listUnread(lang).then(
        (list) => {
          if (epoch !== known.current.epoch) return NOTHING;
          apply(list, false);
          return { unread: list, newItems: list };
        },
        (error) => {
          console.warn(`[${kind}] bootstrap failed`, error);
          if (epoch === known.current.epoch) setStatus("error");
          return NOTHING;
        },
      );
      booting.current = running;
      void running.finally(() => {
        if (booting.current === running) booting.current = null;
      });
      return running;
    },
    [api, apply, kind],
  );

  const refreshUnreadSilently = useCallback(
    async (lang: string) => {
      const epoch = known.current.epoch;
      const list = await api.listUnread(lang);
      if (epoch !== known.current.epoch) return NOTHING;
      return { unread: list, newItems: apply(list, true) };
    },
    [api, apply],
  );

  const markReadFromHistory = useCallback(
    async (item: MessageItem) => {
      await api.markRead(item.announcementId, item.lang ?? "");
      known.current.ids.delete(item.announcementId);
      setQueue((current) => current.filter((q) => q.announcementId !== item.announcementId));
    },
    [api],
  );

  const reset = useCallback(() => {
    known.current = { ids: new Set(), loaded: false, epoch: known.current.epoch + 1 };
    booting.current = null;
    setQueue([]);
    setStatus("idle");
    setToken(0);
  }, []);

  return useMemo(
    () => ({
      queue,
      status,
      unreadCount: queue.length,
      newArrivalToken,
      bootstrap,
      refreshUnreadSilently,
      markReadFromHistory,
      reset,
    }),
    [bootstrap, markReadFromHistory, newArrivalToken, queue, refreshUnreadSilently, reset, status],
  );
}
