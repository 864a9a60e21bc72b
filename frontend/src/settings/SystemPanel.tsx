import { useQuery, useQueryClient } from "@tanstack/react-query";
import { useEffect, useRef, useState, type KeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand } from "../bridge";
import { useUiLanguage, type UiLanguage } from "../locales";
import type { KeysAfter } from "../shared/lib/textKeys";
import { Switch } from "../shared/ui/Switch";
import { OUTLINE_BUTTON, SettingGroup, SettingRow } from "./SettingRow";
import type { MigrationProgress } from "./settingsText";
import type { useSettings } from "./useSettings";
import { WorkspaceDirDialog } from "./WorkspaceDirDialog";
import { shownError } from "../shared/lib/nativeRefusals";

const S = "agent.settings.system.";
const LANGUAGES: { id: UiLanguage; key: KeysAfter<typeof S> }[] = [
  { id: "zh", key: "languageChinese" },
  { id: "en", key: "languageEnglish" },
];
const AUTO_LAUNCH_KEY = ["native", "auto-launch"] as const;
const DEFAULT_ORCHESTRATOR_URL = "http://127.0.0.1:18787";

function LanguageChoice() {
  const { t } = useTranslation();
  const { currentUiLanguage, changeUiLanguage } = useUiLanguage();
  const refs = useRef<(HTMLButtonElement | null)[]>([]);
  const choose = (index: number) => {
    refs.current[index]?.focus();
    void changeUiLanguage(LANGUAGES[index].id);
  };
  const onKeyDown = (event: KeyboardEvent, index: number) => {
    const last = LANGUAGES.length - 1;
    const next =
      event.key === "ArrowRight" || event.key === "ArrowDown"
        ? (index + 1) % LANGUAGES.length
        : event.key === "ArrowLeft" || event.key === "ArrowUp"
          ? (index + last) % LANGUAGES.length
          : event.key === "Home"
            ? 0
            : event.key === "End"
              ? last
              : null;
    if (next === null) return;
    event.preventDefault();
    choose(next);
  };
  return (
    <div role="radiogroup" aria-label={t(`${S}language`)} className="flex gap-1 rounded-md bg-muted p-0.5">
      {LANGUAGES.map((language, index) => {
        const checked = language.id === currentUiLanguage;
        return (
          <button
            key={language.id}
            ref={(node) => {
              refs.current[index] = node;
            }}
            type="button"
            role="radio"
            aria-checked={checked}
            tabIndex={checked ? 0 : -1}
            className="rounded px-3 py-1 text-muted-foreground aria-checked:bg-background aria-checked:text-foreground aria-checked:shadow-sm"
            onClick={() => choose(index)}
            onKeyDown={(event) => onKeyDown(event, index)}
            data-testid={`settings-language-${language.id}`}
          >
            {t(`${S}${language.key}`)}
          </button>
        );
      })}
    </div>
  );
}

/**
 * Launch at login as the system has it: the switch reads the autostart
 * entry itself, so it shows what will happen at the next sign-in, and a
 * change is kept in the settings and applied to the entry.
 */
function LaunchAtLogin({ settings }: { settings: ReturnType<typeof useSettings> }) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const status = useQuery({
    queryKey: AUTO_LAUNCH_KEY,
    queryFn: () => invokeCommand("get_auto_launch_status"),
    retry: false,
    refetchOnWindowFocus: false,
  });
  const change = async (enabled: boolean) => {
    // The settings write switches the entry when the stored choice changes;
    // when only the entry differs from the stored choice, it is switched here.
    const storedSame = settings.settings?.launchOnStartup === enabled;
    try {
      await settings.autoSaveSettings({ launchOnStartup: enabled });
      if (storedSame) {
        await invokeCommand("set_auto_launch", { enabled }).catch((error) => {
          console.error("[useSettings] Failed to update launch on startup", error);
          toast.error(t("settings.autoLaunchFailed"));
        });
      }
    } catch (error) {
      console.error("[SettingsPage] Failed to autosave settings", error);
    }
    await client.invalidateQueries({ queryKey: AUTO_LAUNCH_KEY });
  };
  return (
    <Switch
      checked={status.data ?? settings.settings?.launchOnStartup ?? false}
      disabled={!settings.settings}
      label={t(`${S}launch`)}
      onChange={(enabled) => void change(enabled)}
      testId="settings-launch-at-login"
    />
  );
}

export function SystemPanel({
  settings,
  migrationProgress,
  onMigrationProgress,
}: {
  settings: ReturnType<typeof useSettings>;
  migrationProgress: MigrationProgress | null;
  onMigrationProgress(progress: MigrationProgress | null): void;
}) {
  const { t } = useTranslation();
  const record = settings.settings;
  const [url, setUrl] = useState(record?.orchestratorUrl ?? "");
  const [notifications, setNotifications] = useState(true);
  const [changingDir, setChangingDir] = useState(false);
  const [migrating, setMigrating] = useState(false);
  const storedUrl = record?.orchestratorUrl ?? "";
  useEffect(() => setUrl(storedUrl), [storedUrl]);

  const autosave = (change: Parameters<typeof settings.autoSaveSettings>[0]) =>
    settings
      .autoSaveSettings(change)
      .catch((error) => console.error("[SettingsPage] Failed to autosave settings", error));

  const workspaceDir = record?.workspaceDir || t(`${S}defaultWorkspaceDir`);
  return (
    <>
      <SettingGroup>
        <SettingRow title={t(`${S}language`)} description={t(`${S}languageDescription`)}>
          <LanguageChoice />
        </SettingRow>
        <SettingRow title={t(`${S}launch`)} description={t(`${S}launchDescription`)}>
          <LaunchAtLogin settings={settings} />
        </SettingRow>
      </SettingGroup>
      <SettingGroup title={t("settings.windowBehavior")}>
        <SettingRow title={t("settings.minimizeToTray")} description={t("settings.minimizeToTrayDescription")}>
          <Switch
            checked={record?.minimizeToTrayOnClose ?? false}
            label={t("settings.minimizeToTray")}
            disabled={!record}
            onChange={(minimizeToTrayOnClose) => void autosave({ minimizeToTrayOnClose })}
            testId="settings-minimize-to-tray"
          />
        </SettingRow>
      </SettingGroup>
      <SettingGroup>
        <label className="flex flex-col gap-2 py-3">
          <span className="font-medium">{t(`${S}orchestratorUrl`)}</span>
          <span className="agent-text-meta text-muted-foreground">{t(`${S}orchestratorUrlDescription`)}</span>
          <input
            className="rounded-md border border-border bg-background px-2.5 py-1.5 outline-none focus-visible:ring-2 focus-visible:ring-ring"
            name="orchestratorUrl"
            value={url}
            placeholder={DEFAULT_ORCHESTRATOR_URL}
            onChange={(e) => setUrl(e.target.value)}
            onBlur={() => {
              const text = url.trim();
              setUrl(text);
              if (text !== storedUrl) void autosave({ orchestratorUrl: text || undefined });
            }}
          />
        </label>
        <SettingRow title={t(`${S}notifications`)} description={t(`${S}notificationsDescription`)}>
          <Switch checked={notifications} label={t(`${S}notifications`)} onChange={setNotifications} />
        </SettingRow>
      </SettingGroup>
      <SettingGroup>
        <SettingRow
          title={t(`${S}workspaceDir`)}
          description={<span data-testid="settings-workspace-dir">{workspaceDir}</span>}
        >
          <button
            type="button"
            className={OUTLINE_BUTTON}
            disabled={migrating}
            onClick={() => setChangingDir(true)}
            data-testid="settings-workspace-dir-choose"
          >
            {migrating ? t(`${S}workspaceDirMigrating`) : t("agent.settings.choose")}
          </button>
        </SettingRow>
        <SettingRow title={t(`${S}logDir`)} description={record?.appLogDir || t(`${S}defaultLogDir`)}>
          <button
            type="button"
            className={OUTLINE_BUTTON}
            onClick={() =>
              void invokeCommand("open_app_log_dir").catch((error) =>
                toast.error(t("settings.openLogDirFailed", { error: shownError(error, t) })),
              )
            }
            data-testid="settings-open-log-dir"
          >
            {t("agent.settings.open")}
          </button>
        </SettingRow>
      </SettingGroup>
      <WorkspaceDirDialog
        open={changingDir}
        current={workspaceDir}
        progress={migrationProgress}
        onProgress={onMigrationProgress}
        onRunningChange={setMigrating}
        onClose={() => setChangingDir(false)}
      />
    </>
  );
}
