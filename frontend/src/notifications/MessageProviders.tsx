import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";
import { inertQueue, useMessageQueue, type MessageQueue } from "./useMessageQueue";

export type CenterTab = "announcements" | "notifications";

export interface NotificationState extends MessageQueue {
  isHistoryOpen: boolean;
  historyTab: CenterTab;
  openHistory(tab?: CenterTab): void;
  closeHistory(): void;
}

const AnnouncementContext = createContext<MessageQueue>(inertQueue);
const NotificationContext = createContext<NotificationState>({
  ...inertQueue,
  isHistoryOpen: false,
  historyTab: "announcements",
  openHistory: () => undefined,
  closeHistory: () => undefined,
});

export function AnnouncementProvider({ children }: { children: ReactNode }) {
  const queue = useMessageQueue("announcement");
  return <AnnouncementContext.Provider value={queue}>{children}</AnnouncementContext.Provider>;
}

export function NotificationProvider({ children }: { children: ReactNode }) {
  const queue = useMessageQueue("notification");
  const [isHistoryOpen, setOpen] = useState(false);
  const [historyTab, setTab] = useState<CenterTab>("announcements");
  const { reset: resetQueue } = queue;
  const reset = useCallback(() => {
    resetQueue();
    setOpen(false);
    setTab("announcements");
  }, [resetQueue]);
  const openHistory = useCallback((tab: CenterTab = "announcements") => {
    setTab(tab);
    setOpen(true);
  }, []);
  const closeHistory = useCallback(() => setOpen(false), []);
  const value = useMemo(
    () => ({ ...queue, reset, isHistoryOpen, historyTab, openHistory, closeHistory }),
    [closeHistory, historyTab, isHistoryOpen, openHistory, queue, reset],
  );
  return <NotificationContext.Provider value={value}>{children}</NotificationContext.Provider>;
}

export const useAnnouncements = () => useContext(AnnouncementContext);
export const useNotifications = () => useContext(NotificationContext);

export function MessageProviders({ children }: { children: ReactNode }) {
  return (
    <AnnouncementProvider>
      <NotificationProvider>{children}</NotificationProvider>
    </AnnouncementProvider>
  );
}
