import { Monitor, Moon, Sun } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { TextKey } from "../shared/lib/textKeys";
import { useTheme, type Theme } from "../shared/theme/ThemeProvider";
import { SettingGroup, SettingRow } from "./SettingRow";

const THEMES: { id: Theme; key: TextKey; icon: typeof Sun }[] = [
  { id: "light", key: "settings.themeLight", icon: Sun },
  { id: "dark", key: "settings.themeDark", icon: Moon },
  { id: "system", key: "settings.themeSystem", icon: Monitor },
];

export function AppearancePanel() {
  const { t } = useTranslation();
  const { theme, setTheme } = useTheme();
  const [density, setDensity] = useState("comfortable");
  return (
    <>
      <SettingGroup>
        <div className="py-3">
          <div className="font-medium">{t("settings.theme")}</div>
          <div className="agent-text-meta mt-0.5 text-muted-foreground">{t("settings.themeHint")}</div>
          <div className="mt-3 grid grid-cols-3 gap-2">
            {THEMES.map(({ id, key, icon: Icon }) => (
              <button
                key={id}
                type="button"
                aria-pressed={theme === id}
                className="flex flex-col items-center gap-1.5 rounded-lg border border-border px-3 py-3 hover:bg-accent aria-pressed:border-primary aria-pressed:bg-accent aria-pressed:text-primary"
                onClick={(event) => setTheme(id, event)}
                data-testid={`settings-theme-${id}`}
              >
                <Icon className="size-5" />
                {t(key)}
              </button>
            ))}
          </div>
        </div>
      </SettingGroup>
      <SettingGroup>
        <SettingRow
          title={t("agent.settings.appearance.density")}
          description={t("agent.settings.appearance.densityDescription")}
        >
          <select
            className="rounded-md border border-border bg-background px-2.5 py-1.5"
            value={density}
            aria-label={t("agent.settings.appearance.density")}
            onChange={(e) => setDensity(e.target.value)}
          >
            <option value="comfortable">{t("agent.settings.appearance.comfortable")}</option>
            <option value="compact">{t("agent.settings.appearance.compact")}</option>
          </select>
        </SettingRow>
      </SettingGroup>
    </>
  );
}
