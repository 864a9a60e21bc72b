import * as Dialog from "@radix-ui/react-dialog";
import { CircleHelp, Palette, Settings2, SlidersHorizontal, UserRound, X } from "lucide-react";
import { useCallback, useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import type { TextKey, TextName } from "../shared/lib/textKeys";
import { Spinner } from "../shared/ui/Spinner";
import { AboutPanel, type UpdateState } from "./AboutPanel";
import { AccountPanel, type SettingsAccount } from "./AccountPanel";
import { AppearancePanel } from "./AppearancePanel";
import type { MigrationProgress } from "./settingsText";
import { SoftwarePanel } from "./SoftwarePanel";
import { SystemPanel } from "./SystemPanel";
import { useSettings } from "./useSettings";
import { useMigrationProgress } from "./WorkspaceDirDialog";
import { Tooltip } from "../shared/ui/Tooltip";

export type SettingsPanelId = "account" | "system" | "appearance" | "software" | "about";

const PANELS: {
  id: SettingsPanelId;
  nav: TextName<"agent.settings.nav">;
  icon: typeof UserRound;
  description: TextKey | null;
}[] = [
  { id: "account", nav: "account", icon: UserRound, description: null },
  { id: "system", nav: "system", icon: Settings2, description: "agent.settings.panel.system.description" },
  {
    id: "appearance",
    nav: "personalization",
    icon: Palette,
    description: "agent.settings.panel.appearance.description",
  },
  {
    id: "software",
    nav: "software",
    icon: SlidersHorizontal,
    description: "agent.settings.panel.software.description",
  },
  { id: "about", nav: "feedback", icon: CircleHelp, description: "agent.settings.panel.about.description" },
];

export interface SettingsDialogProps extends UpdateState {
  open: boolean;
  onOpenChange(open: boolean): void;
  /** "about" opens the about panel; anything else the account panel. */
  defaultTab?: string;
  account: SettingsAccount;
}

/** The modal settings: a navigation of five panels and the chosen panel, every change saved at once. */
export function SettingsDialog({
  open,
  onOpenChange,
  defaultTab = "general",
  account,
  ...update
}: SettingsDialogProps) {
  const { t } = useTranslation();
  const settings = useSettings();
  const [panel, setPanel] = useState<SettingsPanelId>("account");
  const [progress, setProgress] = useState<MigrationProgress | null>(null);
  useMigrationProgress(useCallback((next: MigrationProgress) => setProgress(next), []));

  useEffect(() => {
    if (open) setPanel(defaultTab === "about" ? "about" : "account");
  }, [open, defaultTab]);

  const current = PANELS.find((p) => p.id === panel)!;
  return (
    <Dialog.Root open={open} onOpenChange={onOpenChange}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/40" />
        <Dialog.Content
          className="fixed top-1/2 left-1/2 z-50 flex h-[86vh] max-h-[820px] w-[94vw] max-w-[1180px] -translate-x-1/2 -translate-y-1/2 overflow-hidden rounded-xl border border-border bg-background text-sm text-foreground shadow-2xl"
          onOpenAutoFocus={(event) => event.preventDefault()}
          aria-describedby={undefined}
          data-testid="settings-dialog"
          data-panel={panel}
        >
          <nav
            className="flex w-14 shrink-0 flex-col gap-1 border-r border-border bg-muted/50 p-2 md:w-56"
            aria-label={t("settings.title")}
          >
            <Dialog.Title className="hidden px-2 pt-2 pb-3 text-base font-semibold md:block">
              {t("settings.title")}
            </Dialog.Title>
            {PANELS.map(({ id, nav, icon: Icon }) => (
              <Tooltip key={id} label={t(`agent.settings.nav.${nav}`)}>
                <button
                  type="button"
                  aria-current={id === panel ? "page" : undefined}
                  aria-label={t(`agent.settings.nav.${nav}`)}
                  className="flex items-center gap-2.5 rounded-md px-2.5 py-2 text-left text-muted-foreground hover:bg-accent hover:text-foreground aria-[current=page]:bg-accent aria-[current=page]:font-medium aria-[current=page]:text-foreground"
                  onClick={() => setPanel(id)}
                  data-testid={`settings-nav-${id}`}
                >
                  <Icon className="size-4 shrink-0" />
                  <span className="hidden truncate md:inline">{t(`agent.settings.nav.${nav}`)}</span>
                </button>
              </Tooltip>
            ))}
          </nav>
          <section className="flex min-w-0 flex-1 flex-col">
            <header className="flex items-start gap-3 px-8 pt-6 pb-4">
              <div className="min-w-0 flex-1">
                <h3 className="text-lg font-semibold" data-testid="settings-panel-title">
                  {t(`agent.settings.panel.${panel}.title`)}
                </h3>
                {current.description ? <p className="mt-0.5 text-muted-foreground">{t(current.description)}</p> : null}
              </div>
              <Dialog.Close
                className="flex size-8 items-center justify-center rounded-md text-muted-foreground hover:bg-accent hover:text-foreground"
                aria-label={t("common.close")}
                data-testid="settings-close"
              >
                <X className="size-4" />
              </Dialog.Close>
            </header>
            <div className="min-h-0 flex-1 overflow-y-auto px-8 pb-8">
              {settings.loading && !settings.settings ? (
                <div className="flex h-full items-center justify-center">
                  <Spinner className="size-5" />
                </div>
              ) : panel === "account" ? (
                <AccountPanel account={account} />
              ) : panel === "system" ? (
                <SystemPanel settings={settings} migrationProgress={progress} onMigrationProgress={setProgress} />
              ) : panel === "appearance" ? (
                <AppearancePanel />
              ) : panel === "software" ? (
                <SoftwarePanel />
              ) : (
                <AboutPanel {...update} />
              )}
            </div>
          </section>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
