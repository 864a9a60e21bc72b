import { errorMessageOf } from "../bridge";
import type { Translate } from "../shared/lib/textKeys";

const EDITIONS = new Set(["CN", "EN"]);

export function describeRegionMismatch(accountRegion: unknown, distributionRegion: string, t: Translate): string {
  const account = typeof accountRegion === "string" ? accountRegion : "";
  if (!EDITIONS.has(account) || !EDITIONS.has(distributionRegion)) return t("login.regionMismatch");
  const key = account === "CN" ? "login.regionMismatchUseCnEdition" : "login.regionMismatchUseGlobalEdition";
  return t(key, { accountRegion: account, distributionRegion });
}

// The native side's words for a login of the other edition.
const NATIVE_MISMATCH = /登录账号区域\s*(CN|EN)\s*与当前发行区域\s*(CN|EN)\s*不一致/;

/** A sign-in failure as the user reads it: the native region sentence in the interface language. */
export function localizeLoginFailure(failure: unknown, t: Translate): string {
  const text = errorMessageOf(failure);
  const mismatch = NATIVE_MISMATCH.exec(text);
  return mismatch ? describeRegionMismatch(mismatch[1], mismatch[2], t) : text;
}

const NAME_KEYS = ["username", "userName", "nickname", "nickName"] as const;

/** The user's display name: the first non-empty of the four name members, trimmed. */
export function displayNameOf(userInfo: unknown): string | null {
  if (typeof userInfo !== "object" || userInfo === null) return null;
  const record = userInfo as Record<string, unknown>;
  for (const key of NAME_KEYS) {
    const value = record[key];
    if (typeof value === "string" && value.trim() !== "") return value.trim();
  }
  return null;
}

export function accountInitial(name: string): string {
  const first = Array.from(name.trim())[0];
  return first ? first.toUpperCase() : "?";
}
