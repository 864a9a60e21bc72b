import { createElement, useCallback, useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand, listenEvent, type UnlistenFn } from "../bridge";
import { toLanguageTag } from "../locales";
import { TranslatedText } from "../shared/ui/TranslatedText";
import { acceptableNotificationId, ANNOUNCEMENT_TIMING, NOTIFICATION_TIMING } from "./messageItems";
import { useAnnouncements, useNotifications } from "./MessageProviders";
import { NotificationSseBatcher } from "./NotificationSseBatcher";
import { useRefreshLoop } from "./useRefreshLoop";

export const SUMMARY_TOAST_ID = "mirevak-notification-summary";
export const NOTIFICATION_EVENT = "mirevak:notification";
export const NOTIFICATION_STATUS_EVENT = "mirevak:notification-status";

/** Keeps the unread announcements fresh while someone is signed in. */
export function useAnnouncementPolling(signedIn: boolean) {
  const { i18n } = useTranslation();
  const lang = toLanguageTag(i18n.language);
  const { bootstrap, refreshUnreadSilently, reset } = useAnnouncements();
  useEffect(() => {
    if (!signedIn) reset();
    else void bootstrap(lang);
  }, [bootstrap, lang, reset, signedIn]);
  const refresh = useCallback(() => refreshUnreadSilently(lang), [lang, refreshUnreadSilently]);
  useRefreshLoop(signedIn, ANNOUNCEMENT_TIMING, refresh, "announcement");
}

/**
 * Keeps the unread notifications fresh: a bootstrap after sign-in, the live
 * stream when this window owns it, and polling whenever the stream is not
 * connected. New arrivals show one summary toast.
 */
export function useNotificationPolling(signedIn: boolean, ownsStream: boolean) {
  const { i18n } = useTranslation();
  const lang = toLanguageTag(i18n.language);
  const { bootstrap, refreshUnreadSilently, reset, openHistory } = useNotifications();
  const [connected, setConnected] = useState(false);
  const [bootstrapped, setBootstrapped] = useState(false);
  const firstBootstrap = useRef(true);

  const showSummary = useCallback(
    (count: number) => {
      toast(createElement(TranslatedText, { textKey: "notification.toast.summary", values: { count } }), {
        id: SUMMARY_TOAST_ID,
        duration: 10_000,
        position: "bottom-right",
        testId: "notification-summary-toast",
        action: {
          label: createElement(TranslatedText, { textKey: "notification.toast.view" }),
          onClick: () => openHistory("notifications"),
        },
      });
    },
    [openHistory],
  );

  useEffect(() => {
    if (!signedIn) {
      setConnected(false);
      setBootstrapped(false);
      firstBootstrap.current = true;
      reset();
      return;
    }
    let current = true;
    setBootstrapped(false);
    void bootstrap(lang).then(({ unread }) => {
      if (!current) return;
      if (firstBootstrap.current && unread.length > 0) showSummary(unread.length);
      firstBootstrap.current = false;
      setBootstrapped(true);
    });
    return () => {
      current = false;
    };
    // The summary's text follows the language, but a new language alone must not show it again.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [bootstrap, lang, reset, signedIn]);

  useEffect(() => {
    if (!signedIn || !bootstrapped || !ownsStream) return;
    let ended = false;
    let generation: number | null = null;
    let wasConnected = false;
    let disconnected = false;
    setConnected(false);
    const refreshNew = async () => (await refreshUnreadSilently(lang)).newItems.length;
    const batcher = new NotificationSseBatcher(refreshNew, showSummary);
    const stops: UnlistenFn[] = [];

    const onStatus = (payload: unknown) => {
      const p = payload as { generation?: unknown; connected?: unknown } | null;
      const g = p?.generation;
      if (typeof g !== "number" || !Number.isInteger(g) || g <= 0 || typeof p?.connected !== "boolean") return;
      if (generation !== null && g !== generation) return;
      setConnected(p.connected);
      if (!p.connected) {
        disconnected = true;
        return;
      }
      if (wasConnected || disconnected) {
        refreshNew().then(
          (count) => count > 0 && showSummary(count),
          (error) => console.warn("[notification] reconnect refresh failed", error),
        );
      }
      wasConnected = true;
      disconnected = false;
    };
    const onNotification = (payload: unknown) => {
      const id = acceptableNotificationId((payload as { notificationId?: unknown } | null)?.notificationId);
      if (id) batcher.handle(id);
    };

    (async () => {
      try {
        stops.push(await listenEvent(NOTIFICATION_STATUS_EVENT, (event) => onStatus(event.payload)));
        stops.push(await listenEvent(NOTIFICATION_EVENT, (event) => onNotification(event.payload)));
      } catch (error) {
        stops.splice(0).forEach((stop) => stop());
        console.warn("[notification] SSE listener setup failed; polling remains active", error);
        return;
      }
      if (ended) {
        stops.splice(0).forEach((stop) => stop());
        return;
      }
      try {
        const started = await invokeCommand("mirevak_notification_stream_start");
        if (ended) {
          invokeCommand("mirevak_notification_stream_stop", { generation: started }).catch((error) =>
            console.warn("[notification] SSE stop failed", error),
          );
        } else {
          generation = started;
        }
      } catch (error) {
        console.warn("[notification] SSE start failed; polling remains active", error);
      }
    })();

    return () => {
      ended = true;
      batcher.dispose();
      stops.splice(0).forEach((stop) => stop());
      if (generation !== null) {
        invokeCommand("mirevak_notification_stream_stop", { generation }).catch((error) =>
          console.warn("[notification] SSE stop failed", error),
        );
      }
      setConnected(false);
    };
  }, [bootstrapped, lang, ownsStream, refreshUnreadSilently, showSummary, signedIn]);

  const pollingRefresh = useCallback(async () => {
    const { newItems } = await refreshUnreadSilently(lang);
    if (newItems.length > 0) showSummary(newItems.length);
  }, [lang, refreshUnreadSilently, showSummary]);
  useRefreshLoop(signedIn && !connected, NOTIFICATION_TIMING, pollingRefresh, "notification");
}
