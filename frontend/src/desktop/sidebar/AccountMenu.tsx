import * as Menu from "@radix-ui/react-dropdown-menu";
import type { MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { openCreditsDetailWindow, openRechargeWindow } from "../../account/accountWindows";
import type { AccountModel } from "../DesktopContext";
import { MENU_ITEM } from "./menuStyles";
import { Tooltip } from "../../shared/ui/Tooltip";

/** The account menu's items: credits, settings, appearance, language, help, update, about, sign-out. */
export function AccountMenu({
  account,
  frozenLine,
  updateBusy,
}: {
  account: AccountModel;
  frozenLine: string | null;
  updateBusy: boolean;
}) {
  const { t } = useTranslation();
  const { credits, update } = account;
  return (
    <>
      <Menu.Label className="flex items-center gap-2 px-2 py-1.5 font-medium">{account.name}</Menu.Label>
      <Menu.Separator className="my-1 h-px bg-border" />
      <Tooltip label={t("agent.settings.account.creditDetailsTitle")}>
        <Menu.Item
          className={`${MENU_ITEM} flex-col items-start`}
          data-testid="account-credits"
          onSelect={() => void openCreditsDetailWindow().catch(() => undefined)}
        >
          <div>{t("agent.desktop.credits", { value: credits.label })}</div>
          {!credits.parent && frozenLine ? (
            <div className="agent-text-caption text-muted-foreground">{frozenLine}</div>
          ) : null}
        </Menu.Item>
      </Tooltip>
      {credits.parent ? (
        <div className="agent-text-meta px-2 py-1.5 text-muted-foreground">
          <div>
            {credits.parent.name
              ? t("agent.desktop.parentAccountNameLine", { name: credits.parent.name })
              : t("agent.desktop.parentAccount")}
          </div>
          <div>{t("agent.desktop.parentCreditLine", { value: credits.parent.label })}</div>
          {frozenLine ? <div>{frozenLine}</div> : null}
        </div>
      ) : null}
      <Menu.Item
        className={MENU_ITEM}
        data-testid="account-recharge"
        onSelect={() => void openRechargeWindow().catch(() => undefined)}
      >
        {t("agent.desktop.recharge")}
      </Menu.Item>
      <Menu.Separator className="my-1 h-px bg-border" />
      <Menu.Item className={MENU_ITEM} onSelect={account.openSettings} data-testid="open-settings">
        {t("agent.desktop.openSettings")}
      </Menu.Item>
      <ChoiceRow
        label={t("agent.desktop.appearance")}
        choices={[
          { value: "light", label: t("settings.themeLight") },
          { value: "dark", label: t("settings.themeDark") },
        ]}
        current={account.theme}
        onChoose={(theme, event) => account.setTheme(theme, event)}
      />
      <ChoiceRow
        label={t("agent.desktop.language")}
        choices={[
          { value: "zh", label: t("agent.desktop.languageChinese"), testId: "language-zh" },
          { value: "en", label: t("agent.desktop.languageEnglish"), testId: "language-en" },
        ]}
        current={account.uiLanguage}
        onChoose={(language) => account.setUiLanguage(language)}
      />
      <Menu.Item className={MENU_ITEM}>{t("agent.desktop.helpFeedback")}</Menu.Item>
      <Menu.Item
        className={`${MENU_ITEM} ${update.offered ? "text-amber-600" : ""}`}
        onSelect={account.checkUpdate}
        disabled={updateBusy}
        data-testid="check-updates"
      >
        {t(update.offered ? "app.updateAvailable" : "app.checkUpdates")}
      </Menu.Item>
      <Menu.Item className={MENU_ITEM} onSelect={account.openAbout} data-testid="open-about">
        {t("common.about")}
      </Menu.Item>
      <Menu.Separator className="my-1 h-px bg-border" />
      <Menu.Item className={MENU_ITEM} onSelect={account.signOut} data-testid="sign-out">
        {t("agent.desktop.signOut")}
      </Menu.Item>
    </>
  );
}

/** A labelled row of two or more buttons, one of them the current choice. */
function ChoiceRow<T extends string>({
  label,
  choices,
  current,
  onChoose,
}: {
  label: string;
  choices: { value: T; label: string; testId?: string }[];
  current: T | string;
  onChoose(value: T, event: MouseEvent): void;
}) {
  return (
    <div className="flex items-center justify-between gap-2 px-2 py-1.5">
      <span>{label}</span>
      <span className="flex rounded bg-muted p-0.5">
        {choices.map((choice) => (
          <button
            key={choice.value}
            type="button"
            className={`flex-1 rounded px-2 py-0.5 ${current === choice.value ? "bg-background shadow-sm" : "text-muted-foreground"}`}
            onClick={(event) => onChoose(choice.value, event)}
            data-testid={choice.testId}
          >
            {choice.label}
          </button>
        ))}
      </span>
    </div>
  );
}
