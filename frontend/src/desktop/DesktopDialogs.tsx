import type { TFunction } from "i18next";
import { useTranslation } from "react-i18next";
import type { ProjectRecord } from "../bridge";
import { ConfirmDialog } from "../shared/ui/ConfirmDialog";
import { CreateProjectDialog } from "./CreateProjectDialog";
import type { Confirm, DesktopDialogs as Dialogs } from "./state/useDesktopDialogs";

/** The desktop's dialogs: a new project, a confirmed removal, the missing model. */
export function DesktopDialogs({
  dialogs,
  projectBusy,
  onProjectCreated,
  confirmBusy,
  onConfirm,
  onReloadModels,
}: {
  dialogs: Dialogs;
  /** A project is being made elsewhere (the default one for attachments). */
  projectBusy: boolean;
  /** `keepComposer`: the dialog was opened by a send, whose text stays for the new project. */
  onProjectCreated(project: ProjectRecord, dialog: { keepComposer: boolean }): void;
  confirmBusy: boolean;
  onConfirm(): void;
  onReloadModels(): void;
}) {
  const { t } = useTranslation();
  const confirmText = dialogs.confirm ? confirmTexts(dialogs.confirm, t) : null;
  return (
    <>
      <CreateProjectDialog
        open={dialogs.creatingProject}
        type={dialogs.waitingSend?.type ?? null}
        busy={projectBusy}
        onClose={() => dialogs.setCreatingProject(false)}
        onCreated={(project) => {
          const keepComposer = dialogs.waitingSend !== null;
          dialogs.closeCreated();
          onProjectCreated(project, { keepComposer });
        }}
      />
      <ConfirmDialog
        isOpen={dialogs.confirm !== null}
        title={confirmText?.title ?? ""}
        message={confirmText?.message ?? ""}
        confirmText={confirmText?.confirm}
        disabled={confirmBusy}
        onConfirm={onConfirm}
        onCancel={() => dialogs.setConfirm(null)}
      />
      <ConfirmDialog
        isOpen={dialogs.modelRequired}
        variant="info"
        title={t("agent.desktop.modelRequiredTitle")}
        message={t("agent.desktop.modelRequiredMessage")}
        confirmText={t("agent.desktop.modelRequiredConfirm")}
        onConfirm={() => {
          dialogs.setModelRequired(false);
          onReloadModels();
        }}
        onCancel={() => dialogs.setModelRequired(false)}
      />
    </>
  );
}

function confirmTexts(confirm: Confirm, t: TFunction) {
  if (confirm.kind === "archive") {
    return {
      title: t("agent.desktop.archiveConversation"),
      message: t("agent.desktop.archiveConversationMessage", { title: confirm.conversation.title }),
      confirm: t("agent.desktop.archiveConversationConfirm"),
    };
  }
  if (confirm.kind === "deleteConversation") {
    return {
      title: t("agent.desktop.deleteConversation"),
      message: t("agent.desktop.deleteConversationMessage", { title: confirm.conversation.title }),
      confirm: t("agent.desktop.deleteConversationConfirm"),
    };
  }
  return {
    title: t("agent.desktop.deleteProject"),
    message: t("agent.desktop.deleteProjectMessage", { name: confirm.project.name }),
    confirm: t("agent.desktop.deleteProjectConfirm"),
  };
}
