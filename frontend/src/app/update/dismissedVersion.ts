// The update version the user chose not to be reminded of, shared by every
// window through local storage. An older key is moved to the current one
// when read. Storage that is missing or fails counts as empty.

export const DISMISSED_VERSION_KEY = "app:update:dismissedVersion";
export const LEGACY_DISMISSED_VERSION_KEY = "dismissedUpdateVersion";

function storage(): Storage | null {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
}

function read(key: string): string | null {
  try {
    return storage()?.getItem(key) ?? null;
  } catch {
    return null;
  }
}

function attempt(step: (store: Storage) => void): void {
  const store = storage();
  if (!store) return;
  try {
    step(store);
  } catch {
    // A full or refused storage loses only the reminder.
  }
}

export function readDismissedVersion(): string | null {
  const current = read(DISMISSED_VERSION_KEY);
  if (current) return current;
  const legacy = read(LEGACY_DISMISSED_VERSION_KEY);
  if (!legacy) return current;
  attempt((store) => {
    store.setItem(DISMISSED_VERSION_KEY, legacy);
    store.removeItem(LEGACY_DISMISSED_VERSION_KEY);
  });
  return legacy;
}

export function storeDismissedVersion(version: string): void {
  attempt((store) => {
    store.setItem(DISMISSED_VERSION_KEY, version);
    store.removeItem(LEGACY_DISMISSED_VERSION_KEY);
  });
}

export function clearDismissedVersion(): void {
  attempt((store) => {
    store.removeItem(DISMISSED_VERSION_KEY);
    store.removeItem(LEGACY_DISMISSED_VERSION_KEY);
  });
}
