import { lazy, Suspense, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { useMirevakAuth } from "../account/AuthProvider";
import { formatCredits, numberOf } from "../account/accountData";
import { LoginPage } from "../account/LoginPage";
import { openCreditsDetailWindow } from "../account/accountWindows";
import { CreditsDetailPage, type NoteRenderer } from "../account/credits/CreditsDetailPage";
import { RechargePage } from "../account/recharge/RechargePage";
import { invokeCommand } from "../bridge";
import { needsRichRendering } from "../chat/render/markdownBlocks";
import { MessageText } from "../chat/render/MessageText";
import { toLanguageTag } from "../locales";
import { useNotifications } from "../notifications/MessageProviders";
import { NotificationCenterDialog } from "../notifications/NotificationCenterDialog";
import { useAnnouncementPolling, useNotificationPolling } from "../notifications/useMessagePolling";
import { useContextMenuSuppression } from "./useContextMenuSuppression";
import { useRendererHeartbeat } from "./useRendererHeartbeat";
import { StartupResourcesScreen } from "./StartupResourcesScreen";
import { useStartupResources } from "./useStartupResources";
import { useUpdate } from "./update/UpdateProvider";
import { useUpdateActions } from "./update/useUpdateActions";
import { readWindowView } from "./windowView";
import { confirmLeaving } from "../shared/lib/unsavedEdits";

// The desktop is loaded when someone is signed in, so that the sign-in page
// starts without it.
const AgentDesktopPage = lazy(() =>
  import("../desktop/AgentDesktopPage").then((module) => ({ default: module.AgentDesktopPage })),
);

// The settings dialog loads the first time it is opened.
const SettingsDialog = lazy(() =>
  import("../settings/SettingsDialog").then((module) => ({ default: module.SettingsDialog })),
);

// The credit note is drawn as the transcript draws Markdown.
const creditNoteRenderer: NoteRenderer = {
  isMarkdown: needsRichRendering,
  render: (text) => <MessageText messageId="credits-detail-note" text={text} />,
};

/** Chooses what this window shows: start-up resources, sign-in, or the desktop. */
export function App() {
  const { t, i18n } = useTranslation();
  const startup = useStartupResources();
  useRendererHeartbeat();
  useContextMenuSuppression();
  const auth = useMirevakAuth();
  const updates = useUpdateActions();
  const { updateInfo } = useUpdate();
  // The settings dialog: null until first opened, then kept mounted beside the desktop.
  const [settings, setSettings] = useState<{ open: boolean; tab: string } | null>(null);
  // The view is fixed for the life of a window.
  const [view] = useState(() => readWindowView(window.location.search));
  useAnnouncementPolling(auth.isAuthenticated);
  // Only the main window keeps the live notification stream: the native side
  // holds one stream, and a second window starting it would end the first's.
  useNotificationPolling(auth.isAuthenticated, view === null);
  const notifications = useNotifications();

  const title = settings?.open
    ? t("settings.title")
    : view === "credits-detail"
      ? t("creditsDetail.windowTitle")
      : view === "recharge"
        ? t("recharge.title")
        : t("app.title");
  useEffect(() => {
    document.title = title;
    invokeCommand("plugin:window|set_title", { value: title }).catch(() => undefined);
  }, [title, i18n.language]);

  const loading = (
    <div
      className="flex h-screen items-center justify-center bg-background text-muted-foreground"
      data-testid="auth-checking"
    >
      {t("common.loading")}
    </div>
  );
  // The start-up screen covers the chosen screen instead of replacing it: it
  // returns with every status event while runtimes are checked, and what the
  // user was typing on the sign-in page must still be there afterwards.
  const covering = (startup.status === "running" || startup.status === "error") && !startup.dismissed;
  let screen;
  if (auth.authStatus === "checking") {
    screen = loading;
  } else if (auth.isAuthenticated && view === null) {
    screen = (
      <Suspense fallback={loading}>
        <AgentDesktopPage
          onCheckUpdate={() => void updates.onCheckUpdate()}
          onInstallUpdate={() => void updates.onInstallUpdate()}
          hasUpdate={updates.hasUpdate}
          isCheckingUpdate={updates.isCheckingUpdate}
          isInstallingUpdate={updates.isInstallingUpdate}
          canInstallUpdate={updates.canInstallUpdate}
          onNavigateSettings={(tab) => setSettings({ open: true, tab: tab ?? "general" })}
          onNavigateAbout={() => setSettings({ open: true, tab: "about" })}
        />
        {settings ? (
          <Suspense fallback={null}>
            <SettingsDialog
              open={settings.open}
              defaultTab={settings.tab}
              onOpenChange={(open) => setSettings({ ...settings, open })}
              isCheckingUpdate={updates.isCheckingUpdate}
              isInstallingUpdate={updates.isInstallingUpdate}
              updateInfo={updateInfo}
              onCheckUpdate={() => void updates.onCheckUpdate()}
              account={{
                userInfo: auth.userInfo,
                username: auth.username,
                // An unsaved edit is asked about first: signing out closes every editor.
                signOut: async () => {
                  if (await confirmLeaving("signOut")) await auth.logout().then(() => setSettings(null));
                },
                readNumber: numberOf,
                formatCredits,
                onOpenCreditDetails: () => void openCreditsDetailWindow(),
              }}
            />
          </Suspense>
        ) : null}
      </Suspense>
    );
  } else if (auth.isAuthenticated) {
    screen = view === "recharge" ? <RechargePage /> : <CreditsDetailPage noteRenderer={creditNoteRenderer} />;
  } else {
    screen = <LoginPage />;
  }
  return (
    <>
      <div inert={covering} aria-hidden={covering || undefined}>
        {screen}
      </div>
      {auth.isAuthenticated && view === null ? (
        <NotificationCenterDialog
          isOpen={notifications.isHistoryOpen}
          onClose={notifications.closeHistory}
          lang={toLanguageTag(i18n.language)}
          defaultTab={notifications.historyTab}
        />
      ) : null}
      {covering ? (
        <div className="fixed inset-0 z-50">
          <StartupResourcesScreen status={startup} onContinue={startup.dismiss} onRetry={startup.retry} />
        </div>
      ) : null}
    </>
  );
}
