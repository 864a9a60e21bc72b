import { createContext, useCallback, useContext, useEffect, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { checkForAppUpdate, UPDATE_CHECK_TIMEOUT_MS } from "./checkForAppUpdate";
import { clearDismissedVersion, readDismissedVersion, storeDismissedVersion } from "./dismissedVersion";
import type { AppUpdateHandle, AppUpdateInfo } from "./updateTypes";

export const FIRST_CHECK_DELAY_MS = 1_000;
export const CHECK_INTERVAL_MS = 43_200_000;
export const FOCUS_CHECK_AFTER_MS = 21_600_000;

export interface UpdateState {
  hasUpdate: boolean;
  updateInfo: AppUpdateInfo | null;
  updateHandle: AppUpdateHandle | null;
  isChecking: boolean;
  error: string | null;
  isDismissed: boolean;
  dismissUpdate(): void;
  checkUpdate(): Promise<boolean>;
  checkLatestUpdate(): Promise<AppUpdateHandle | null>;
  resetDismiss(): void;
}

const UpdateContext = createContext<UpdateState | null>(null);

/**
 * This window's update state. Checks once a second after mounting, every
 * twelve hours, and on focus when the last check started six hours ago or
 * more; at most one check runs at a time.
 */
export function UpdateProvider({ children }: { children: ReactNode }) {
  const { t } = useTranslation();
  const [hasUpdate, setHasUpdate] = useState(false);
  const [updateInfo, setUpdateInfo] = useState<AppUpdateInfo | null>(null);
  const [updateHandle, setUpdateHandle] = useState<AppUpdateHandle | null>(null);
  const [isChecking, setIsChecking] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [isDismissed, setIsDismissed] = useState(false);
  const lastCheckStartedAt = useRef(0);
  const latestHandle = useRef<AppUpdateHandle | null>(null);
  const inFlight = useRef(false);
  const failureText = useRef("");
  failureText.current = t("settings.checkUpdateFailed");

  const checkLatestUpdate = useCallback(async (): Promise<AppUpdateHandle | null> => {
    if (inFlight.current) return latestHandle.current;
    inFlight.current = true;
    setIsChecking(true);
    setError(null);
    lastCheckStartedAt.current = Date.now();
    try {
      const outcome = await checkForAppUpdate({ timeout: UPDATE_CHECK_TIMEOUT_MS });
      if (outcome.status === "available") {
        setHasUpdate(true);
        setUpdateInfo(outcome.info);
        setUpdateHandle(outcome.update);
        latestHandle.current = outcome.update;
        setIsDismissed(readDismissedVersion() === outcome.info.availableVersion);
        return outcome.update;
      }
      setHasUpdate(false);
      setUpdateInfo(null);
      setUpdateHandle(null);
      latestHandle.current = null;
      setIsDismissed(false);
      return null;
    } catch (failure) {
      console.error("检查更新失败:", failure);
      setError(failure instanceof Error ? failure.message : failureText.current);
      setHasUpdate(false);
      setUpdateInfo(null);
      setUpdateHandle(null);
      latestHandle.current = null;
      throw failure;
    } finally {
      setIsChecking(false);
      inFlight.current = false;
    }
  }, []);

  const checkUpdate = useCallback(async () => (await checkLatestUpdate()) !== null, [checkLatestUpdate]);

  useEffect(() => {
    // Scheduled checks fail quietly: the console and `error` only.
    const quietly = () => void checkUpdate().catch(() => undefined);
    const first = window.setTimeout(quietly, FIRST_CHECK_DELAY_MS);
    const every = window.setInterval(quietly, CHECK_INTERVAL_MS);
    const onFocus = () => {
      const started = lastCheckStartedAt.current;
      if (started !== 0 && Date.now() - started < FOCUS_CHECK_AFTER_MS) return;
      quietly();
    };
    window.addEventListener("focus", onFocus);
    return () => {
      window.clearTimeout(first);
      window.clearInterval(every);
      window.removeEventListener("focus", onFocus);
    };
  }, [checkUpdate]);

  const availableVersion = updateInfo?.availableVersion;
  useEffect(() => {
    if (availableVersion) setIsDismissed(readDismissedVersion() === availableVersion);
  }, [availableVersion]);

  const dismissUpdate = useCallback(() => {
    setIsDismissed(true);
    if (availableVersion) storeDismissedVersion(availableVersion);
  }, [availableVersion]);

  const resetDismiss = useCallback(() => {
    setIsDismissed(false);
    clearDismissedVersion();
  }, []);

  // A new value only when this provider renders, which is when its state changed.
  const value: UpdateState = {
    hasUpdate,
    updateInfo,
    updateHandle,
    isChecking,
    error,
    isDismissed,
    dismissUpdate,
    checkUpdate,
    checkLatestUpdate,
    resetDismiss,
  };
  return <UpdateContext.Provider value={value}>{children}</UpdateContext.Provider>;
}

export function useUpdate(): UpdateState {
  const state = useContext(UpdateContext);
  if (!state) throw new Error("useUpdate must be used within UpdateProvider");
  return state;
}
