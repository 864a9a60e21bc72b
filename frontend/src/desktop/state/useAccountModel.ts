import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useMirevakAuth } from "../../account/AuthProvider";
import { formatCredits } from "../../account/accountData";
import { accountInitial } from "../../account/region";
import type { useAccountBalance } from "../../account/useAccountBalance";
import { errorMessageOf } from "../../bridge";
import { useUiLanguage } from "../../locales";
import { confirmLeaving } from "../../shared/lib/unsavedEdits";
import { useTheme } from "../../shared/theme/ThemeProvider";
import type { AccountModel, AppHandlers } from "../DesktopContext";

/** The account footer's model: the account, its credits, theme, language, update and sign-out. */
export function useAccountModel(
  props: AppHandlers,
  balance: ReturnType<typeof useAccountBalance>,
  flushDrafts: () => Promise<unknown>,
): AccountModel {
  const { t } = useTranslation();
  const auth = useMirevakAuth();
  const { theme, setTheme } = useTheme();
  const { currentUiLanguage, changeUiLanguage } = useUiLanguage();
  return {
    name: auth.username ?? t("agent.desktop.accountUnknown"),
    initial: accountInitial(auth.username ?? ""),
    credits: {
      label: formatCredits(balance.accountCredits),
      inlineAmount: balance.effectiveCredits,
      inlineLabel: formatCredits(balance.effectiveCredits),
      inlineUsesParent: balance.parentAccount !== null,
      frozenLabel: (balance.frozenCredits ?? 0) > 0 ? formatCredits(balance.frozenCredits) : null,
      parent: balance.parentAccount
        ? { name: balance.parentAccount.name ?? null, label: formatCredits(balance.parentAccount.credits ?? null) }
        : null,
    },
    refreshCredits: balance.refreshIfStale,
    theme,
    setTheme,
    uiLanguage: currentUiLanguage,
    setUiLanguage: (language) => void changeUiLanguage(language),
    update: {
      offered: props.hasUpdate ?? false,
      canInstall: props.canInstallUpdate ?? false,
      checking: props.isCheckingUpdate ?? false,
      installing: props.isInstallingUpdate ?? false,
    },
    checkUpdate: () => props.onCheckUpdate?.(),
    installUpdate: () => props.onInstallUpdate?.(),
    openSettings: () => props.onNavigateSettings?.("general"),
    openAbout: () => props.onNavigateAbout?.(),
    signOut: () =>
      void (async () => {
        // An unsaved edit is asked about first: signing out closes every editor.
        if (!(await confirmLeaving("signOut"))) return;
        try {
          await flushDrafts();
        } catch {
          // Signing out does not wait for a draft that cannot be saved.
        }
        auth.logout().catch((error) => toast.error(errorMessageOf(error)));
      })(),
  };
}
