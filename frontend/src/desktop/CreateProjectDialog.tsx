import * as Dialog from "@radix-ui/react-dialog";
import { ChevronRight } from "lucide-react";
import { useCallback, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, invokeCommand, type ProjectRecord, type WorkflowProjectType } from "../bridge";
import { createExternalStore, useStoreSelector } from "../shared/externalStore";
import { Spinner } from "../shared/ui/Spinner";
import { StoreInput } from "../shared/ui/StoreInput";
import { folderName, workflowPathOf } from "./projectTypes";
import { shownError } from "../shared/lib/nativeRefusals";
import { DIALOG_CONTENT_LAYER, DIALOG_OVERLAY_LAYER } from "../shared/ui/dialogLayer";

/**
 * The longest name of a project made in the workspace folder. The name becomes
 * the folder's name, which the file system holds to 255 bytes; 60 characters
 * fit even where each takes four bytes, with room for a "-2" of a name taken.
 */
export const PROJECT_NAME_MAX = 60;

/** A name too long for a folder, told in the interface language; a linked folder keeps its own name. */
export const nameTooLong = (name: string, folder: string) =>
  folder.trim() === "" && Array.from(name.trim()).length > PROJECT_NAME_MAX;

const isBlank = (text: string) => text.trim() === "";

// The native side reports a name the file system refuses in its own words, mixed with the system's.
const NAME_REFUSED = /file name too long|os error (36|206)\b|ENAMETOOLONG/i;

/** Creates a project in the workspace folder, or links a folder the user picks. */
export function CreateProjectDialog({
  open,
  type,
  busy = false,
  onClose,
  onCreated,
}: {
  open: boolean;
  type: WorkflowProjectType | null;
  /** Another project is being made (the default one for attachments): this one waits. */
  busy?: boolean;
  onClose(): void;
  onCreated(project: ProjectRecord): void;
}) {
  const { t } = useTranslation();
  // The name is the field's own: a key re-renders the field, and the dialog
  // only when whether the name is blank or too long changes.
  const [name] = useState(() => createExternalStore(""));
  const [folder, setFolder] = useState("");
  const [folderOpen, setFolderOpen] = useState(false);
  const [creatingHere, setCreating] = useState(false);
  const creating = creatingHere || busy;
  const tooLong = useStoreSelector(
    name.subscribe,
    name.get,
    useCallback((text: string) => nameTooLong(text, folder), [folder]),
  );
  const blank = useStoreSelector(name.subscribe, name.get, isBlank);

  const reset = () => {
    name.set("");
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
      name.set((current) => current || folderName(chosen));
      setFolderOpen(true);
    } catch (error) {
      toast.error(t("agent.desktop.projectCreateFailed", { error: shownError(error, t) }));
    }
  };

  const create = async () => {
    const path = folder.trim();
    const typed = name.get();
    const projectName = typed.trim() || folderName(path);
    if (!projectName || creating || nameTooLong(typed, folder)) return;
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
      const text = errorMessageOf(error);
      const reason = NAME_REFUSED.test(text) ? t("agent.desktop.projectNameTooLong", { max: PROJECT_NAME_MAX }) : text;
      toast.error(t("agent.desktop.projectCreateFailed", { error: reason }));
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
        <Dialog.Overlay className={`${DIALOG_OVERLAY_LAYER} bg-black/40`} />
        <Dialog.Content
          className={`${DIALOG_CONTENT_LAYER} top-1/2 left-1/2 w-[26rem] -translate-x-1/2 -translate-y-1/2 rounded-lg bg-background p-5 text-foreground shadow-xl`}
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
              <StoreInput
                store={name}
                autoFocus
                name="projectName"
                className="rounded-md border border-input bg-background px-3 py-1.5"
                placeholder={t("agent.desktop.defaultProjectName")}
                aria-invalid={tooLong}
                aria-describedby={tooLong ? "create-project-name-error" : undefined}
              />
            </label>
            {tooLong ? (
              <p id="create-project-name-error" role="alert" className="-mt-2 text-sm text-destructive">
                {t("agent.desktop.projectNameTooLong", { max: PROJECT_NAME_MAX })}
              </p>
            ) : null}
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
                disabled={creating || tooLong || (blank && !folder.trim())}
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
