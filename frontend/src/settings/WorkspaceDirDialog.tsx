import { useQueryClient } from "@tanstack/react-query";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand, listenEvent } from "../bridge";
import { SETTINGS_KEY, WORKSPACE_DIR_CHANGED_EVENT } from "../shared/settingsQuery";
import { ConfirmDialog } from "../shared/ui/ConfirmDialog";
import { migrationPercent, type MigrationProgress } from "./settingsText";
import { shownError } from "../shared/lib/nativeRefusals";

const S = "agent.settings.system.";
export const MIGRATION_PROGRESS_EVENT = "workspace-dir-migration-progress";

/** The migration's progress events, listened to while the settings dialog exists. */
export function useMigrationProgress(onProgress: (progress: MigrationProgress) => void) {
  useEffect(() => {
    let unlisten: (() => void) | null = null;
    let current = true;
    listenEvent<MigrationProgress>(MIGRATION_PROGRESS_EVENT, (event) => onProgress(event.payload)).then(
      (stop) => (current ? (unlisten = stop) : stop()),
      (error) => console.debug("[SettingsPage] Failed to listen for workspace migration progress", error),
    );
    return () => {
      current = false;
      unlisten?.();
    };
  }, [onProgress]);
}

/**
 * Changing the workspace directory: migrate the contents or change the
 * directory only, each after the user picks the new folder. A migration
 * shows its progress; a failure keeps the dialog open for another try.
 */
export function WorkspaceDirDialog({
  open,
  current,
  progress,
  onProgress,
  onRunningChange,
  onClose,
}: {
  open: boolean;
  current: string;
  progress: MigrationProgress | null;
  onProgress(progress: MigrationProgress | null): void;
  onRunningChange(running: boolean): void;
  onClose(): void;
}) {
  const { t } = useTranslation();
  const client = useQueryClient();
  const [target, setTarget] = useState<string | null>(null);
  const [picking, setPicking] = useState(false);
  const [running, setRunning] = useState(false);
  const [migrating, setMigrating] = useState(false);
  const busy = picking || running;

  useEffect(() => {
    if (open) {
      setTarget(null);
      onProgress(null);
    }
  }, [open, onProgress]);

  const change = async (migrateContents: boolean) => {
    setPicking(true);
    let picked: string | null;
    try {
      picked = await invokeCommand("pick_native_project_directory", { title: t(`${S}chooseWorkspaceDir`) });
    } catch (error) {
      toast.error(t(`${S}workspaceDirPickFailed`, { error: shownError(error, t) }));
      return;
    } finally {
      setPicking(false);
    }
    if (!picked || picked === current) return;
    setTarget(picked);
    setRunning(true);
    setMigrating(migrateContents);
    onRunningChange(true);
    onProgress(
      migrateContents ? { phase: "preparing", completedEntries: 0, totalEntries: 0, currentEntry: null } : null,
    );
    try {
      const result = await invokeCommand("change_workspace_dir", { newPath: picked, migrateContents });
      await client.invalidateQueries({ queryKey: SETTINGS_KEY });
      window.dispatchEvent(new CustomEvent(WORKSPACE_DIR_CHANGED_EVENT, { detail: result }));
      toast.success(
        migrateContents
          ? t(`${S}workspaceDirChanged`, { moved: result.movedEntries, projects: result.updatedProjects })
          : t(`${S}workspaceDirSwitched`),
      );
      onClose();
    } catch (error) {
      setTarget(null);
      toast.error(
        t(migrateContents ? `${S}workspaceDirChangeFailed` : `${S}workspaceDirSwitchFailed`, {
          error: shownError(error, t),
        }),
      );
    } finally {
      setRunning(false);
      onRunningChange(false);
    }
  };

  const percent = progress ? migrationPercent(progress) : null;
  return (
    <ConfirmDialog
      isOpen={open}
      variant="info"
      title={t(`${S}workspaceDirConfirmTitle`)}
      message={
        target
          ? t(`${S}workspaceDirConfirmMessage`, { from: current, to: target })
          : t(`${S}workspaceDirChooseModeMessage`, { from: current })
      }
      confirmText={t(`${S}workspaceDirConfirm`)}
      secondary={{ text: t(`${S}workspaceDirSwitchOnly`), onClick: () => void change(false) }}
      disabled={busy}
      onConfirm={() => void change(true)}
      onCancel={onClose}
    >
      {running && migrating && progress ? (
        <div className="mt-4 flex flex-col gap-1.5" data-testid="workspace-migration-progress">
          <span>
            {percent === null
              ? t(`${S}workspaceDirMigrationPreparing`)
              : t(`${S}workspaceDirMigrationProgress`, {
                  completed: progress.completedEntries,
                  total: progress.totalEntries,
                })}
          </span>
          <div
            className="h-2 overflow-hidden rounded-full bg-muted"
            role="progressbar"
            aria-valuemin={0}
            aria-valuemax={100}
            aria-valuenow={percent ?? undefined}
          >
            <div className="h-full bg-primary transition-[width]" style={{ width: `${percent ?? 0}%` }} />
          </div>
          {progress.currentEntry ? (
            <span className="agent-text-meta truncate text-muted-foreground">
              {t(`${S}workspaceDirMigrationCurrent`, { path: progress.currentEntry })}
            </span>
          ) : null}
        </div>
      ) : null}
    </ConfirmDialog>
  );
}
