import * as Dialog from "@radix-ui/react-dialog";
import { ChevronRight } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, invokeCommand, type ProjectRecord, type WorkflowProjectType } from "../bridge";
import { Spinner } from "../shared/ui/Spinner";
import { folderName, workflowPathOf } from "./projectTypes";

/** Creates a project in the workspace folder, or links a folder the user picks. */
export function CreateProjectDialog({
  open,
  type,
  onClose,
  onCreated,
}: {
  open: boolean;
  type: WorkflowProjectType | null;
  onClose(): void;
  onCreated(project: ProjectRecord): void;
}) {
  const { t } = useTranslation();
  const [name, setName] = useState("");
  const [folder, setFolder] = useState("");
  const [folderOpen, setFolderOpen] = useState(false);
  const [creating, setCreating] = useState(false);

  const reset = () => {
    setName("");
    setFolder("");
    setFolderOpen(false);
  };

  const pickFolder = async () => {
    try {
      const chosen = await invokeCommand("pick_native_project_directory", {
        title: t("agent.desktop.selectNewProjectDirectory"),
      });
      if (!chosen) return;
      setFolder(chosen);
      setName((current) => current || folderName(chosen));
      setFolderOpen(true);
    } catch (error) {
      toast.error(t("agent.desktop.projectCreateFailed", { error: errorMessageOf(error) }));
    }
  };

  const create = async () => {
    const path = folder.trim();
    const projectName = name.trim() || folderName(path);
    if (!projectName || creating) return;
    const typeKeys: { projectType?: string; workflowSkillPath?: string; workflowSkillPaths?: string[] } = {};
    if (type) {
      typeKeys.projectType = type.id;
      const workflowPath = workflowPathOf(type);
      if (workflowPath) typeKeys.workflowSkillPath = workflowPath;
      if (type.skillPaths.length > 0) typeKeys.workflowSkillPaths = type.skillPaths;
    }
    setCreating(true);
    try {
      const project = path
        ? await invokeCommand("project_add", { name: projectName, path, ...typeKeys })
        : await invokeCommand("project_create", { name: projectName, ...typeKeys });
      reset();
      onCreated(project);
      toast.success(t("agent.desktop.projectCreated", { path: project.path }));
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to add project", error);
      toast.error(t("agent.desktop.projectCreateFailed", { error: errorMessageOf(error) }));
    } finally {
      setCreating(false);
    }
  };

  return (
    <Dialog.Root
      open={open}
      onOpenChange={(next) => {
        if (!next && !creating) {
          reset();
          onClose();
        }
      }}
    >
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-40 bg-black/40" />
        <Dialog.Content
          className="fixed top-1/2 left-1/2 z-40 w-[26rem] -translate-x-1/2 -translate-y-1/2 rounded-lg bg-background p-5 text-foreground shadow-xl"
          data-testid="create-project-dialog"
        >
          <Dialog.Title className="text-lg font-semibold">{t("agent.desktop.createProjectTitle")}</Dialog.Title>
          <Dialog.Description className="text-muted-foreground">
            {t("agent.desktop.createProjectDescription")}
          </Dialog.Description>
          <form
            className="mt-4 flex flex-col gap-3"
            onSubmit={(e) => {
              e.preventDefault();
              void create();
            }}
          >
            <label className="flex flex-col gap-1">
              <span>{t("agent.desktop.projectName")}</span>
              <input
                autoFocus
                name="projectName"
                className="rounded-md border border-input bg-background px-3 py-1.5"
                placeholder={t("agent.desktop.defaultProjectName")}
                value={name}
                onChange={(e) => setName(e.target.value)}
              />
            </label>
            <div className="flex flex-col gap-1">
              <button
                type="button"
                aria-expanded={folderOpen}
                data-testid="create-project-folder-row"
                className="flex min-w-0 items-center gap-1.5 text-left"
                onClick={() => setFolderOpen((open) => !open)}
              >
                <ChevronRight className={`size-3.5 shrink-0 transition-transform ${folderOpen ? "rotate-90" : ""}`} />
                <span className="min-w-0">
                  {t(folder ? "agent.desktop.projectLocalFolderSelected" : "agent.desktop.projectLocalFolder")}{" "}
                  <span className="text-muted-foreground">({t("agent.desktop.projectLocalFolderHint")})</span>
                  {folder ? (
                    <code className="agent-text-meta block truncate text-muted-foreground">{folder}</code>
                  ) : null}
                </span>
              </button>
              {folderOpen ? (
                <div
                  className="ml-5 flex flex-wrap items-center gap-2 rounded-md border border-border p-2"
                  data-testid="create-project-folder-section"
                >
                  {folder ? (
                    <>
                      <code className="agent-text-meta min-w-0 flex-1 break-all text-muted-foreground">{folder}</code>
                      <button
                        type="button"
                        className="rounded-md border border-border px-3 py-1"
                        onClick={() => setFolderOpen(false)}
                      >
                        {t("common.confirm")}
                      </button>
                    </>
                  ) : null}
                  <button type="button" className="rounded-md border border-border px-3 py-1" onClick={pickFolder}>
                    {t(folder ? "agent.desktop.changeProjectLocalFolder" : "agent.desktop.linkLocalFolder")}
                  </button>
                </div>
              ) : null}
            </div>
            <div className="mt-2 flex justify-end gap-2">
              <Dialog.Close asChild>
                <button type="button" className="rounded-md border border-border px-3 py-1.5" disabled={creating}>
                  {t("common.cancel")}
                </button>
              </Dialog.Close>
              <button
                type="submit"
                className="flex items-center gap-2 rounded-md bg-primary px-3 py-1.5 text-primary-foreground disabled:opacity-50"
                disabled={creating || (!name.trim() && !folder.trim())}
                data-testid="create-project-confirm"
              >
                {creating ? <Spinner /> : null}
                {t(creating ? "agent.desktop.creatingProject" : "agent.desktop.createProjectConfirm")}
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
