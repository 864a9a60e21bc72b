import { useCallback, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { frontendLogger, serializeErrorForLog } from "../../bridge";
import { nativeErrorText } from "../../shared/lib/nativeRefusals";
import { restartAfterUpdate } from "./restartAfterUpdate";
import { updateFailureReason } from "./updateFailureReason";
import { useUpdate } from "./UpdateProvider";
import type { UpdateProgress } from "./updateTypes";

const LOG_TARGET = "updater";

export interface UpdateActions {
  hasUpdate: boolean;
  canInstallUpdate: boolean;
  isCheckingUpdate: boolean;
  isInstallingUpdate: boolean;
  onCheckUpdate(): Promise<void>;
  onInstallUpdate(): Promise<void>;
}

/** The user's two update actions: check now, and install now with the restart. */
export function useUpdateActions(): UpdateActions {
  const { t } = useTranslation();
  const update = useUpdate();
  const [isInstallingUpdate, setIsInstallingUpdate] = useState(false);
  const installing = useRef(false);
  const { checkUpdate, checkLatestUpdate, updateInfo, updateHandle } = update;

  const onCheckUpdate = useCallback(async () => {
    try {
      const found = await checkUpdate();
      toast.success(t(found ? "app.updateAvailable" : "app.upToDate"));
    } catch {
      toast.error(t("settings.checkUpdateFailed"));
    }
  }, [checkUpdate, t]);

  const onInstallUpdate = useCallback(async () => {
    if (installing.current) return;
    installing.current = true;
    setIsInstallingUpdate(true);
    const context = {
      currentVersion: updateInfo?.currentVersion,
      availableVersion: updateInfo?.availableVersion ?? updateHandle?.version,
      platform: navigator.platform,
      userAgent: navigator.userAgent,
    };
    let lastProgress: UpdateProgress | null = null;
    try {
      let handle;
      try {
        handle = await checkLatestUpdate();
        if (!handle) {
          toast.success(t("app.upToDate"));
          return;
        }
        void frontendLogger.info("[updater] Starting update download and install", context, LOG_TARGET);
        await handle.downloadAndInstall((progress) => {
          lastProgress = progress;
          if (progress.event === "Started" || progress.event === "Finished") {
            void frontendLogger.info(
              `[updater] Update ${progress.event.toLowerCase()}`,
              { ...context, progress },
              LOG_TARGET,
            );
          }
        });
      } catch (failure) {
        const reason = updateFailureReason(failure, t("settings.updateFailureNoDetail"));
        console.error("[App] Failed to install update", failure);
        void frontendLogger.error(
          "[updater] Failed to install update",
          { ...context, reason, lastProgress, error: serializeErrorForLog(failure) },
          LOG_TARGET,
        );
        toast.error(t("settings.updateFailedWithReason", { error: nativeErrorText(reason, t) }));
        return;
      }
      toast.success(t("settings.updateInstalledRestarting"));
      void frontendLogger.info("[updater] Update installed, relaunching app", context, LOG_TARGET);
      try {
        await restartAfterUpdate();
      } catch (failure) {
        console.error("[App] Failed to relaunch after update", failure);
        void frontendLogger.error(
          "[updater] Failed to relaunch after update",
          {
            ...context,
            reason: updateFailureReason(failure, t("settings.updateFailureNoDetail")),
            error: serializeErrorForLog(failure),
          },
          LOG_TARGET,
        );
      }
    } finally {
      installing.current = false;
      setIsInstallingUpdate(false);
    }
  }, [checkLatestUpdate, t, updateHandle, updateInfo]);

  return {
    hasUpdate: update.hasUpdate && updateHandle !== null,
    canInstallUpdate: updateHandle !== null,
    isCheckingUpdate: update.isChecking,
    isInstallingUpdate,
    onCheckUpdate,
    onInstallUpdate,
  };
}
