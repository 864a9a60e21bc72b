import * as Tabs from "@radix-ui/react-tabs";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { FullWindowPanel } from "../shared/ui/FullWindowPanel";
import { HistoryTab } from "./HistoryTab";
import { useAnnouncements, useNotifications, type CenterTab } from "./MessageProviders";

const TAB =
  "rounded-md px-3 py-1.5 text-sm data-[state=active]:bg-background data-[state=active]:font-medium data-[state=active]:shadow-sm";

/** Both histories in one panel; the tab chosen when it opens is `defaultTab`. */
export function NotificationCenterDialog({
  isOpen,
  onClose,
  lang,
  defaultTab,
}: {
  isOpen: boolean;
  onClose(): void;
  lang: string;
  defaultTab: CenterTab;
}) {
  const { t } = useTranslation();
  const announcements = useAnnouncements();
  const notifications = useNotifications();
  const [tab, setTab] = useState<CenterTab>(defaultTab);
  useEffect(() => {
    if (isOpen) setTab(defaultTab);
  }, [defaultTab, isOpen]);
  const unread = notifications.unreadCount;
  return (
    <FullWindowPanel isOpen={isOpen} title={t("notification.center.title")} onClose={onClose} trapFocus asModal>
      <Tabs.Root
        value={tab}
        onValueChange={(value) => setTab(value as CenterTab)}
        className="mx-auto flex max-w-3xl flex-col gap-4"
      >
        <Tabs.List className="flex gap-1 self-start rounded-lg bg-muted p-1">
          <Tabs.Trigger value="announcements" className={TAB} data-testid="center-tab-announcements">
            {t("announcement.button")}
          </Tabs.Trigger>
          <Tabs.Trigger
            value="notifications"
            className={`${TAB} relative`}
            data-testid="center-tab-notifications"
            aria-label={unread > 0 ? t("notification.center.unreadTabLabel", { count: unread }) : undefined}
          >
            {t("notification.button")}
            {unread > 0 ? <span className="absolute top-1 right-1 size-1.5 rounded-full bg-destructive" /> : null}
          </Tabs.Trigger>
        </Tabs.List>
        {(
          [
            ["announcements", "announcement", announcements],
            ["notifications", "notification", notifications],
          ] as const
        ).map(([value, kind, queue]) => (
          <Tabs.Content key={value} value={value}>
            <HistoryTab kind={kind} queue={queue} isActive={isOpen && tab === value} lang={lang} />
          </Tabs.Content>
        ))}
      </Tabs.Root>
    </FullWindowPanel>
  );
}
