import { useCallback } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { waitForLanguageSync } from "../bridge";
import { webBuildConfig } from "../config/webBuildConfig";
import { normalizeUiLanguage, storeUiLanguage, UI_LANGUAGE_STORAGE_KEY, type UiLanguage } from "./uiLanguage";

export function useUiLanguage() {
  const { i18n, t } = useTranslation();
  const currentUiLanguage: UiLanguage =
    normalizeUiLanguage(i18n.resolvedLanguage ?? i18n.language) ??
    normalizeUiLanguage(webBuildConfig.uiLanguage) ??
    "zh";

  const changeUiLanguage = useCallback(
    async (next: UiLanguage) => {
      if (next === currentUiLanguage) return;
      storeUiLanguage(next, UI_LANGUAGE_STORAGE_KEY);
      try {
        await i18n.changeLanguage(next);
      } catch {
        storeUiLanguage(currentUiLanguage, UI_LANGUAGE_STORAGE_KEY);
        toast.error(t("common.appLanguageSyncFailed"));
        return;
      }
      try {
        await waitForLanguageSync();
      } catch (failure) {
        const message = failure instanceof Error ? failure.message : "";
        toast.error(message || t("common.appLanguageSyncFailed"));
      }
    },
    [currentUiLanguage, i18n, t],
  );

  return { currentUiLanguage, changeUiLanguage };
}
