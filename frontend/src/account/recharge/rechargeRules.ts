// The recharge window's rules: which amounts are offered, what a custom
// amount must look like, who the order is for, and how amounts are shown.

export const PRESET_AMOUNTS = [20, 500, 2000] as const;
/** Never offered, whatever the service's price list says. */
export const EXCLUDED_AMOUNT = 10_000;
export const MIN_CUSTOM_YUAN = 10;
export const CUSTOM_DEBOUNCE_MS = 500;
export const QR_VALID_SECONDS = 180;
export const ORDER_POLL_MS = 3000;
export const CREDITS_PER_YUAN = 250;
export const PAID_STATUS = "10";
export const CLOSED_STATUS = "30";

export type RechargeMode = "wechat" | "saas";

/** The edition's way to pay: the web hand-off for "EN", WeChat orders everywhere else. */
export function rechargeModeOf(region: string): RechargeMode {
  return region === "EN" ? "saas" : "wechat";
}

/** The amounts offered: the price list's positive finite numbers, else the presets. */
export function offeredAmounts(config: unknown): number[] {
  const list = (config as { amounts?: unknown } | null)?.amounts;
  if (!Array.isArray(list)) return [...PRESET_AMOUNTS];
  const amounts = list
    .map((value) => (typeof value === "number" || typeof value === "string" ? Number(value) : NaN))
    .filter((value) => Number.isFinite(value) && value > 0 && value !== EXCLUDED_AMOUNT);
  return amounts.length > 0 ? amounts : [...PRESET_AMOUNTS];
}

/** A custom amount in yuan, or null: digits with at most two decimals, at least the minimum. */
export function parseCustomAmount(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d+(\.\d{1,2})?$/.test(trimmed)) return null;
  const value = Number(trimmed);
  return value >= MIN_CUSTOM_YUAN ? value : null;
}

const MEMBER_FIELDS = ["memberId", "member_id", "id", "userId", "user_id"] as const;

/** The member number orders are made for: the first field that is a positive whole number, as decimal text. */
export function memberNumberOf(user: unknown): string | null {
  if (!user || typeof user !== "object") return null;
  for (const field of MEMBER_FIELDS) {
    const value = (user as Record<string, unknown>)[field];
    if (typeof value === "number" && Number.isSafeInteger(value) && value > 0) return String(value);
    if (typeof value === "string" && /^[1-9]\d*$/.test(value.trim())) return value.trim();
  }
  return null;
}

const isEnglish = (language: string) => language.startsWith("en");

export function formatYuan(amount: number, language: string): string {
  if (isEnglish(language)) return `¥${amount.toLocaleString("en-US", { maximumFractionDigits: 2 })}`;
  return `${amount.toLocaleString("zh-CN", { maximumFractionDigits: 2 })}元`;
}

export function creditsPreview(amount: number, language: string): string {
  return Math.round(amount * CREDITS_PER_YUAN).toLocaleString(isEnglish(language) ? "en-US" : "zh-CN");
}

/** Seconds as "mm:ss". */
export function formatTimeLeft(seconds: number): string {
  const s = Math.max(0, seconds);
  return `${String(Math.floor(s / 60)).padStart(2, "0")}:${String(s % 60).padStart(2, "0")}`;
}

/** The maker's web billing page; "{token}" stands for the hand-off token. */
export const BILLING_PAGE = "https://www.mirevak.com/billing/recharge";
const HANDOFF_TEMPLATE = `${BILLING_PAGE}?handoff={token}`;

export function handoffUrl(token: string): string {
  const trimmed = token.trim();
  return trimmed ? HANDOFF_TEMPLATE.replace("{token}", encodeURIComponent(trimmed)) : BILLING_PAGE;
}

/** An order query's answer is paid, closed, or still open. */
export function orderStateOf(answer: unknown): "paid" | "closed" | "open" {
  const status = String((answer as { status?: unknown } | null)?.status ?? "");
  if (status === PAID_STATUS) return "paid";
  if (status === CLOSED_STATUS) return "closed";
  return "open";
}
