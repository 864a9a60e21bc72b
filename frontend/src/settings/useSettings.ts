import { useQueryClient } from "@tanstack/react-query";
import { useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand, type AppSettings } from "../bridge";
import { SETTINGS_KEY, useSettingsQuery, writeSettings } from "../shared/settingsQuery";
import { shownError } from "../shared/lib/nativeRefusals";

export type SettingsChange = Partial<AppSettings>;

/** The loaded settings with a change merged in; a member set to undefined is removed. */
export function mergeSettings(loaded: AppSettings, change: SettingsChange): AppSettings {
  const merged = { ...loaded, ...change };
  for (const key of Object.keys(change) as (keyof AppSettings)[]) {
    if (change[key] === undefined) delete merged[key];
  }
  return merged;
}

/**
 * The settings record and its two ways of writing: `saveSettings` confirms
 * with a toast unless silent, `autoSaveSettings` is the dialog's write on
 * every change. Both do nothing before the record has loaded; a change of
 * launch at login also switches the system's autostart entry.
 */
export function useSettings() {
  const { t } = useTranslation();
  const client = useQueryClient();
  const query = useSettingsQuery();
  const [saving, setSaving] = useState(false);
  const settings = query.data ?? undefined;

  // Writes go one after another, each merged into the record as read after
  // the one before it: two quick changes must not each start from the same
  // loaded record and undo one another.
  const queue = useRef<Promise<unknown>>(Promise.resolve());

  const write = (change: SettingsChange, what: string) => {
    const run = async () => {
      const base = client.getQueryData<AppSettings | null>(SETTINGS_KEY);
      if (!base) return { requiresRestart: false };
      const merged = mergeSettings(base, change);
      setSaving(true);
      try {
        await writeSettings(client, merged);
      } catch (error) {
        console.error(`[useSettings] Failed to ${what}`, error);
        toast.error(t("notifications.settingsSaveFailed", { error: shownError(error, t) }));
        throw error;
      } finally {
        setSaving(false);
      }
      if (merged.launchOnStartup !== base.launchOnStartup) {
        await invokeCommand("set_auto_launch", { enabled: merged.launchOnStartup }).catch((error) => {
          console.error("[useSettings] Failed to update launch on startup", error);
          toast.error(t("settings.autoLaunchFailed"));
        });
      }
      return { requiresRestart: false };
    };
    const result = queue.current.then(run, run);
    queue.current = result.catch(() => undefined);
    return result;
  };

  return {
    settings,
    loading: query.isPending,
    saving,
    async saveSettings(change: SettingsChange, { silent = false } = {}) {
      const result = await write(change, "save settings");
      if (!silent) toast.success(t("notifications.settingsSaved"), { closeButton: true });
      return result;
    },
    autoSaveSettings: (change: SettingsChange) => write(change, "auto-save settings"),
  };
}
