import type { TFunction } from "i18next";
import * as Menu from "@radix-ui/react-dropdown-menu";
import { CreditCard, User } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { openRechargeWindow } from "../../account/accountWindows";
import { NotificationBellButton } from "../../notifications/NotificationBellButton";
import { Spinner } from "../../shared/ui/Spinner";
import { useDesktop, type AccountModel } from "../DesktopContext";
import { AccountMenu } from "./AccountMenu";
import { MENU, ROW } from "./menuStyles";
import { keepClear } from "../../shared/ui/clearCorner";
import { Tooltip } from "../../shared/ui/Tooltip";

/** The lines under the account's name: frozen credits, and the credits when they run low. */
export function creditLines(account: AccountModel, t: TFunction) {
  const { credits } = account;
  const frozen = credits.frozenLabel ? t("agent.desktop.frozenCreditsInline", { value: credits.frozenLabel }) : null;
  const inline = credits.inlineAmount;
  const low =
    inline !== null && inline < 1000
      ? t(
          credits.inlineUsesParent ? "agent.desktop.parentAccountInlineCredits" : "agent.desktop.accountInlineCredits",
          {
            value: credits.inlineLabel,
          },
        )
      : null;
  return { frozen, low, nudge: inline !== null && inline <= 500 };
}

/** The account button at the sidebar's foot, its menu, and the update button beside it. */
export function AccountFooter() {
  const { t } = useTranslation();
  const { account } = useDesktop();
  const [open, setOpen] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const lines = creditLines(account, t);
  const tooltip = [account.name, lines.frozen, lines.low, account.update.offered ? t("app.updateAvailable") : null]
    .filter(Boolean)
    .join(" · ");
  const updateBusy = account.update.checking || account.update.installing;
  // The menu opens after a refresh of stale credits, also when the refresh fails.
  const onOpenChange = async (next: boolean) => {
    if (!next) {
      setOpen(false);
      return;
    }
    if (refreshing) return;
    setRefreshing(true);
    try {
      await account.refreshCredits();
    } catch {
      // The menu shows what is known.
    } finally {
      setRefreshing(false);
      setOpen(true);
    }
  };
  return (
    <div className="flex items-center gap-1 border-t border-border-subtle p-2">
      <div className="min-w-0 flex-1">
        <Menu.Root open={open} onOpenChange={(next) => void onOpenChange(next)}>
          <Tooltip label={open ? null : tooltip} side="top" align="start">
            <Menu.Trigger className={`${ROW} no-drag`} data-testid="account-button">
              <span className="flex size-7 shrink-0 items-center justify-center rounded-full bg-primary text-primary-foreground">
                {account.initial === "?" ? <User className="size-4" /> : account.initial}
              </span>
              <span className="sidebar-label flex min-w-0 flex-1 flex-col">
                <span className="truncate">{account.name}</span>
                {lines.frozen ? (
                  <span className="agent-text-caption truncate text-muted-foreground">{lines.frozen}</span>
                ) : null}
                {lines.low ? (
                  <span
                    className={`agent-text-caption truncate ${lines.nudge ? "account-credit-nudge text-amber-600" : "text-muted-foreground"}`}
                    data-testid="account-inline-credits"
                  >
                    {lines.low}
                  </span>
                ) : null}
              </span>
              {refreshing ? <Spinner className="size-3" /> : null}
            </Menu.Trigger>
          </Tooltip>
          <Menu.Portal>
            <Menu.Content className={`${MENU} w-60`} side="top" align="start" {...keepClear}>
              <AccountMenu account={account} frozenLine={lines.frozen} updateBusy={updateBusy} />
            </Menu.Content>
          </Menu.Portal>
        </Menu.Root>
      </div>
      <NotificationBellButton />
      <Tooltip label={t("agent.desktop.recharge")}>
        <button
          type="button"
          className="no-drag flex size-8 shrink-0 items-center justify-center rounded-md text-muted-foreground hover:bg-accent"
          aria-label={t("agent.desktop.recharge")}
          data-testid="sidebar-recharge"
          onClick={() => void openRechargeWindow().catch(() => undefined)}
        >
          <CreditCard className="size-4" aria-hidden="true" />
        </button>
      </Tooltip>
      {account.update.offered ? (
        <button
          type="button"
          className="no-drag flex shrink-0 items-center gap-1 rounded-md bg-primary px-2 py-1 text-xs text-primary-foreground disabled:opacity-50"
          disabled={!account.update.canInstall || updateBusy}
          onClick={account.installUpdate}
          data-testid="install-update"
        >
          {updateBusy ? <Spinner className="size-3" /> : null}
          {t("agent.desktop.updateVersion")}
        </button>
      ) : null}
    </div>
  );
}
