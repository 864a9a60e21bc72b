// Finding credits, frozen credits and the parent account in the member
// service's loosely shaped balance and user answers.

const CONTAINERS = ["data", "account", "wallet", "quota", "balance"];
const PARENT_OBJECT = [
  "parentAccount",
  "parent_account",
  "parentMember",
  "parent_member",
  "parentUser",
  "parent_user",
  "parentInfo",
  "parent_info",
  "parentMemberInfo",
  "parent_member_info",
];
const PARENT_NAME = [
  "parentAccountName",
  "parent_account_name",
  "parentName",
  "parent_name",
  "parentUsername",
  "parent_username",
  "parentUserName",
  "parent_user_name",
  "parentNickname",
  "parent_nickname",
  "parentNickName",
  "parent_nick_name",
  "parentMemberName",
  "parent_member_name",
];
const NAME_IN_PARENT = [
  "accountName",
  "account_name",
  "username",
  "userName",
  "nickname",
  "nickName",
  "name",
  "displayName",
  "display_name",
];
const PARENT_CREDITS = [
  "parentCredits",
  "parentCredit",
  "parentBalance",
  "parentAvailableCredits",
  "parentAvailableCredit",
  "parentAvailableBalance",
  "parentTotalBalance",
  "parentTotalCredits",
];
const CREDITS_IN_PARENT = [
  "credits",
  "credit",
  "balance",
  "availableCredits",
  "availableCredit",
  "availableBalance",
  "totalBalance",
  "totalCredits",
];
const FROZEN = [
  "frozenCredits",
  "frozen_credits",
  "frozenCredit",
  "frozen_credit",
  "frozenBalance",
  "frozen_balance",
  "frozenAmount",
  "frozen_amount",
];

type Plain = Record<string, unknown>;

function isPlain(value: unknown): value is Plain {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

/** A finite number, or a text that reads as one once trimmed and without commas. */
export function numberOf(value: unknown): number | null {
  if (typeof value === "number") return Number.isFinite(value) ? value : null;
  if (typeof value !== "string") return null;
  const text = value.trim().replaceAll(",", "");
  if (text === "") return null;
  const n = Number(text);
  return Number.isFinite(n) ? n : null;
}

function nonEmptyText(value: unknown): string | null {
  return typeof value === "string" && value.trim() !== "" ? value.trim() : null;
}

/** The first value under `keys` that `accept` takes, in the source and then depth first in its containers. */
function search<T>(
  source: Plain,
  keys: string[],
  accept: (v: unknown) => T | null,
  seen = new Set<object>(),
): T | null {
  if (seen.has(source)) return null;
  seen.add(source);
  for (const key of keys) {
    if (key in source) {
      const found = accept(source[key]);
      if (found !== null) return found;
    }
  }
  for (const container of CONTAINERS) {
    const inner = source[container];
    if (isPlain(inner)) {
      const found = search(inner, keys, accept, seen);
      if (found !== null) return found;
    }
  }
  return null;
}

function firstIn<T>(source: Plain, keys: string[], accept: (v: unknown) => T | null): T | null {
  for (const key of keys) {
    const found = accept(source[key]);
    if (found !== null) return found;
  }
  return null;
}

export interface ParentSummary {
  name: string | null;
  credits: number | null;
}

function parentOf(source: unknown): ParentSummary | null {
  if (!isPlain(source)) return null;
  const parent = search(source, PARENT_OBJECT, (v) => (isPlain(v) ? v : null));
  const name =
    search(source, PARENT_NAME, nonEmptyText) ?? (parent ? firstIn(parent, NAME_IN_PARENT, nonEmptyText) : null);
  const credits =
    search(source, PARENT_CREDITS, numberOf) ?? (parent ? firstIn(parent, CREDITS_IN_PARENT, numberOf) : null);
  return name === null && credits === null ? null : { name, credits };
}

/** The parent account, from the balance answer first and then the user record. */
export function accountSummaryOf(balance: unknown, userInfo: unknown): ParentSummary | null {
  const a = parentOf(balance);
  const b = parentOf(userInfo);
  if (!a && !b) return null;
  return { name: a?.name ?? b?.name ?? null, credits: a?.credits ?? b?.credits ?? null };
}

export function creditsOfBalance(balance: unknown): number | null {
  if (typeof balance === "number") return numberOf(balance);
  if (!isPlain(balance)) return null;
  return firstIn(balance, ["credits", "credit", "balance"], numberOf);
}

export function frozenCreditsOf(balance: unknown): number | null {
  return isPlain(balance) ? search(balance, FROZEN, numberOf) : null;
}

const CREDIT_FORMAT = new Intl.NumberFormat("zh-CN", { maximumFractionDigits: 2 });

export function formatCredits(value: number | null | undefined): string {
  return value === null || value === undefined ? "--" : CREDIT_FORMAT.format(value);
}
