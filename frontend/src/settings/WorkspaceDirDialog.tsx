import { useQueryClient } from "@tanstack/react-query";
import * as Dialog from "@radix-ui/react-dialog";
import { Info } from "lucide-react";
import { useEffect, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, invokeCommand, listenEvent } from "../bridge";
import { SETTINGS_KEY, WORKSPACE_DIR_CHANGED_EVENT } from "../shared/settingsQuery";
import { migrationPercent, type MigrationProgress } from "./settingsText";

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
      toast.error(t(`${S}workspaceDirPickFailed`, { error: errorMessageOf(error) }));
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
          error: errorMessageOf(error),
        }),
      );
    } finally {
      setRunning(false);
      onRunningChange(false);
    }
  };

  const percent = progress ? migrationPercent(progress) : null;
  return (
    <Dialog.Root open={open} onOpenChange={(next) => (!next && !busy ? onClose() : undefined)}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-[60] bg-black/40" />
        <Dialog.Content
          role="alertdialog"
          className="fixed top-1/2 left-1/2 z-[60] w-[30rem] max-w-[94vw] -translate-x-1/2 -translate-y-1/2 rounded-lg bg-background p-5 text-sm text-foreground shadow-xl"
          data-testid="workspace-dir-dialog"
        >
          <Dialog.Title className="flex items-center gap-2 font-semibold">
            <Info className="size-4 text-primary" aria-hidden="true" />
            {t(`${S}workspaceDirConfirmTitle`)}
          </Dialog.Title>
          <Dialog.Description className="mt-2 break-all whitespace-pre-line">
            {target
              ? t(`${S}workspaceDirConfirmMessage`, { from: current, to: target })
              : t(`${S}workspaceDirChooseModeMessage`, { from: current })}
          </Dialog.Description>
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
          <div className="mt-5 flex justify-end gap-2">
            <button
              type="button"
              className="rounded-md border border-border px-3 py-1.5 disabled:opacity-50"
              disabled={busy}
              onClick={onClose}
            >
              {t("common.cancel")}
            </button>
            <button
              type="button"
              className="rounded-md border border-border px-3 py-1.5 disabled:opacity-50"
              disabled={busy}
              onClick={() => void change(false)}
              data-testid="workspace-dir-switch-only"
            >
              {t(`${S}workspaceDirSwitchOnly`)}
            </button>
            <button
              type="button"
              className="rounded-md bg-primary px-3 py-1.5 text-primary-foreground disabled:opacity-50"
              disabled={busy}
              onClick={() => void change(true)}
              data-testid="workspace-dir-migrate"
            >
              {t(`${S}workspaceDirConfirm`)}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
