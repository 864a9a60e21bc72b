import { Bell } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAnnouncements, useNotifications } from "./MessageProviders";
import { Tooltip } from "../shared/ui/Tooltip";

export const RING_MS = 900;

/** The bell: marked while anything is unread, ringing briefly when something new arrives. */
export function NotificationBellButton() {
  const { t } = useTranslation();
  const announcements = useAnnouncements();
  const notifications = useNotifications();
  const unread = announcements.unreadCount > 0 || notifications.unreadCount > 0;
  const [ringing, setRinging] = useState(false);
  const tokens = `${announcements.newArrivalToken}:${notifications.newArrivalToken}`;
  const anyToken = announcements.newArrivalToken > 0 || notifications.newArrivalToken > 0;
  useEffect(() => {
    if (!anyToken) return;
    setRinging(true);
    const timer = setTimeout(() => setRinging(false), RING_MS);
    return () => clearTimeout(timer);
  }, [anyToken, tokens]);
  const label = t("notification.center.button");
  return (
    <Tooltip label={label}>
      <button
        type="button"
        className={`no-drag relative flex size-8 items-center justify-center rounded-md hover:bg-accent ${unread ? "text-destructive" : "text-muted-foreground"}`}
        aria-label={label}
        data-testid="notification-bell"
        data-unread={unread || undefined}
        data-ringing={ringing || undefined}
        onClick={() => {
          setRinging(false);
          notifications.openHistory("announcements");
        }}
      >
        <Bell className={`size-4 ${ringing ? "animate-bounce" : ""}`} aria-hidden="true" />
        {unread ? (
          <span
            className={`absolute top-1.5 right-1.5 size-2 rounded-full bg-destructive ${ringing ? "animate-ping" : ""}`}
          />
        ) : null}
      </button>
    </Tooltip>
  );
}
