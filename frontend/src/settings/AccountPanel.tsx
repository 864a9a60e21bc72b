import { ChevronRight, LogOut } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, invokeCommand, type UserInfo } from "../bridge";
import { uncheckedText, type KeysAfter } from "../shared/lib/textKeys";
import { OUTLINE_BUTTON, SettingGroup } from "./SettingRow";
import { firstNumber, firstText } from "./settingsText";

const A = "agent.settings.account.";

/** What the account panel needs from the signed-in session. */
export interface SettingsAccount {
  userInfo: UserInfo | null;
  username: string | null;
  signOut(): Promise<void>;
  /** A number from a balance value (texts with thousands commas too). */
  readNumber(value: unknown): number | null;
  formatCredits(value: number | null): string;
  onOpenCreditDetails?(): void;
}

const BALANCE_ROWS = [
  ["availableCredits", ["credits", "credit", "balance"]],
  ["frozenCredits", ["frozenCredits"]],
  ["totalBalance", ["totalBalance"]],
  ["totalRecharged", ["totalRecharged"]],
  ["totalConsumed", ["totalConsumed"]],
] as const;

export function AccountPanel({ account }: { account: SettingsAccount }) {
  const { t } = useTranslation();
  const [balance, setBalance] = useState<{ state: "loading" | "failed" | "loaded"; value?: unknown }>({
    state: "loading",
  });
  useEffect(() => {
    let current = true;
    invokeCommand("mirevak_member_get_balance").then(
      (value) => current && setBalance({ state: "loaded", value }),
      (error) => {
        if (!current) return;
        setBalance({ state: "failed" });
        toast.error(t(`${A}balanceLoadFailed`, { error: errorMessageOf(error) }));
      },
    );
    return () => {
      current = false;
    };
  }, [t]);

  const user = account.userInfo;
  const displayName =
    firstText(user, ["username", "userName", "nickname", "nickName"]) ??
    account.username ??
    t("agent.desktop.accountUnknown");
  const subtitle =
    firstText(user, ["organizationName"]) ??
    firstText(user, ["nickname", "nickName", "displayName", "name"]) ??
    displayName;
  const avatar = firstText(user, ["avatar", "avatarUrl"]);
  const value = (keys: readonly string[]) =>
    balance.state === "loading"
      ? t(`${A}loading`)
      : account.formatCredits(firstNumber(balance.value, [...keys], account.readNumber));
  const accountType = firstText(user, ["accountType"]);
  const subjectType = firstText(user, ["subjectType"]);
  const level = firstText(user, ["memberLevel"]);
  const details = [
    ["memberId", firstText(user, ["memberId", "member_id", "id"])],
    ["memberLevel", level && t(`${A}memberLevelValue`, { value: level })],
    ["accountType", accountType && uncheckedText(t, `${A}accountTypes.${accountType}`, { defaultValue: accountType })],
    ["subjectType", subjectType && uncheckedText(t, `${A}subjectTypes.${subjectType}`, { defaultValue: subjectType })],
    ["organizationName", firstText(user, ["organizationName"])],
    ["lastLogin", firstText(user, ["loginDate", "lastLoginAt"])],
  ].filter((row): row is [KeysAfter<typeof A>, string] => Boolean(row[1]));

  return (
    <>
      <div className="mb-4 flex items-center gap-3 rounded-lg border border-border p-4">
        {avatar ? (
          <img src={avatar} alt="" className="size-12 rounded-full object-cover" />
        ) : (
          <span className="flex size-12 items-center justify-center rounded-full bg-primary text-lg font-semibold text-primary-foreground">
            {[...displayName][0]?.toUpperCase() ?? "?"}
          </span>
        )}
        <div className="min-w-0 flex-1">
          <div className="truncate font-semibold" data-testid="settings-account-name">
            {displayName}
          </div>
          <div className="agent-text-meta truncate text-muted-foreground">{subtitle}</div>
        </div>
        <button
          type="button"
          className={`${OUTLINE_BUTTON} flex items-center gap-1.5`}
          onClick={() =>
            void account
              .signOut()
              .catch((error) => toast.error(t(`${A}signOutFailed`, { error: errorMessageOf(error) })))
          }
        >
          <LogOut className="size-4" />
          {t(`${A}signOut`)}
        </button>
      </div>
      {account.onOpenCreditDetails ? (
        <button
          type="button"
          className="mb-4 flex w-full items-center justify-between rounded-lg border border-border px-4 py-3 text-left hover:bg-accent"
          onClick={account.onOpenCreditDetails}
        >
          <span className="font-medium">{t(`${A}creditDetailsTitle`)}</span>
          <ChevronRight className="size-4 text-muted-foreground" />
        </button>
      ) : null}
      <SettingGroup>
        <div className="flex items-center justify-between gap-3 py-3">
          <span className="font-medium">{t(`${A}planName`)}</span>
          <button type="button" className={OUTLINE_BUTTON} onClick={() => toast.info(t(`${A}billingUnavailable`))}>
            {t(`${A}upgrade`)}
          </button>
        </div>
        <dl className="grid grid-cols-2 gap-3 py-3 sm:grid-cols-3" data-testid="settings-balance">
          {BALANCE_ROWS.map(([key, keys], i) => (
            <div key={key} className="min-w-0">
              <dt className="agent-text-meta text-muted-foreground">{t(`${A}${key}`)}</dt>
              <dd className={`truncate ${i === 0 ? "text-xl font-semibold text-primary" : "font-medium"}`}>
                {value(keys)}
              </dd>
            </div>
          ))}
        </dl>
        <dl className="py-3">
          {details.length === 0 ? (
            <p className="text-muted-foreground">{t(`${A}noProfileDetails`)}</p>
          ) : (
            details.map(([key, text]) => (
              <div key={key} className="flex justify-between gap-3 py-1">
                <dt className="text-muted-foreground">{t(`${A}${key}`)}</dt>
                <dd className="min-w-0 truncate">{text}</dd>
              </div>
            ))
          )}
        </dl>
      </SettingGroup>
    </>
  );
}
