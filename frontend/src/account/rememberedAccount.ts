// What the sign-in page pre-fills. The password is never kept by the page:
// "remember" keeps the account name, and the native side's saved login keeps
// the member signed in.
import { readStored, removeStored, writeStored } from "../shared/lib/storage";

export const REMEMBERED_USERNAME_KEY = "mirevak.auth.remembered-username";
export const REMEMBERED_PHONE_KEY = "mirevak.auth.remembered-phone";
// Older builds kept the typed password here in clear text; it is removed on sight.
export const LEGACY_REMEMBERED_PASSWORD_KEY = "mirevak.auth.remembered-password";

export interface RememberedAccount {
  username: string;
  password: string;
  phone: string;
}

export function readRememberedAccount(): RememberedAccount {
  removeStored(LEGACY_REMEMBERED_PASSWORD_KEY);
  return {
    username: readStored(REMEMBERED_USERNAME_KEY) ?? "",
    password: "",
    phone: readStored(REMEMBERED_PHONE_KEY) ?? "",
  };
}

function storeOrRemove(key: string, value: string): void {
  const trimmed = value.trim();
  if (trimmed) writeStored(key, trimmed);
  else removeStored(key);
}

export function rememberUsername(name: string): void {
  storeOrRemove(REMEMBERED_USERNAME_KEY, name);
}

export function rememberPhone(phone: string | null): void {
  storeOrRemove(REMEMBERED_PHONE_KEY, phone ?? "");
}
