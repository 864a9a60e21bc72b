import { useTranslation } from "react-i18next";
import { ConfirmDialog } from "./ConfirmDialog";

/**
 * The file an unsaved edit was based on changed on disk (or was deleted): the
 * edit stays, and the user says whether it goes over the file as it is now
 * (or is written back as the file), is dropped for it, or stays to be saved later.
 */
export function FileChangedQuestion({
  isOpen,
  deleted = false,
  path,
  disabled = false,
  onOverwrite,
  onReload,
  onKeepEditing,
}: {
  isOpen: boolean;
  deleted?: boolean;
  /** The file as the user knows it. */
  path: string;
  disabled?: boolean;
  onOverwrite(): void;
  onReload(): void;
  onKeepEditing(): void;
}) {
  const { t } = useTranslation();
  return (
    <ConfirmDialog
      isOpen={isOpen}
      variant="info"
      title={t(deleted ? "agent.desktop.fileDeletedTitle" : "agent.desktop.fileConflictTitle")}
      message={t(deleted ? "agent.desktop.fileDeletedMessage" : "agent.desktop.fileConflictMessage", { path })}
      confirmText={t(deleted ? "agent.desktop.fileDeletedRecreate" : "agent.desktop.fileConflictOverwrite")}
      cancelText={t("agent.desktop.fileConflictKeepEditing")}
      secondary={{ text: t("agent.desktop.fileConflictReload"), onClick: onReload }}
      disabled={disabled}
      onConfirm={onOverwrite}
      onCancel={onKeepEditing}
    />
  );
}
