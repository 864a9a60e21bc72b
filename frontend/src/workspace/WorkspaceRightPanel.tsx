import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { frontendLogger, invokeCommand, type ProjectRecord } from "../bridge";
import { projectClient } from "../bridge/projectClient";
import { copyTextToClipboard } from "../shared/lib/clipboard";
import type { InspectorSlot } from "../shared/ui/InspectorSplit";
import type { ConversationArtifact } from "./conversationArtifacts";
import type { FileRuleOptions } from "./projectFileRules";
import { ProjectFilesPanel, ProjectFoldersPanel } from "./ProjectFilesPanel";
import type { ProjectWorkspace } from "./useProjectWorkspace";
import { WorkspacePanel } from "./WorkspacePanel";
import { artifactWorkspacePath } from "./workspaceRecords";
import { shownError } from "../shared/lib/nativeRefusals";

/**
 * The right panel's project views: the file tree ("files"), the projects to
 * open while none is selected, and the workbench of the current folder.
 */
export function WorkspaceRightPanel({
  view,
  project,
  projects,
  workspace,
  artifacts,
  titleBarActions,
  inspector = null,
  fileRules,
  onOpenProject,
  onOpenFile,
}: {
  view: "files" | "workbench";
  project: ProjectRecord | null;
  projects: ProjectRecord[];
  workspace: ProjectWorkspace;
  artifacts: ConversationArtifact[];
  titleBarActions: ReactNode;
  /** The desktop's open file, embedded in the panel and marked in its list. */
  inspector?: InspectorSlot | null;
  /** The project's own folders (its path contract), for a workflow project's tree. */
  fileRules?: FileRuleOptions;
  onOpenProject(project: ProjectRecord): void;
  /** Opens a project-relative file of the selected project. */
  onOpenFile(path: string): void;
}) {
  const { t } = useTranslation();
  const { panel } = workspace;
  if (!project)
    return view === "files" ? (
      <ProjectFoldersPanel
        titleBarActions={titleBarActions}
        projects={projects}
        inspector={inspector}
        onOpenProject={onOpenProject}
      />
    ) : null;

  const openFolder = () =>
    projectClient.openWorkspaceFolder({ projectId: project.id }).catch((failure) => {
      frontendLogger.error("[AgentDesktopPage] Failed to open project folder", failure);
      toast.error(t("agent.desktop.workspaceFolderOpenFailed", { error: shownError(failure, t) }));
    });
  const copyPath = () =>
    copyTextToClipboard(project.path).then(
      () => toast.success(t("agent.desktop.projectPathCopied")),
      (failure) => {
        frontendLogger.error("[AgentDesktopPage] Failed to copy project path", failure);
        toast.error(t("agent.desktop.projectPathCopyFailed", { error: shownError(failure, t) }));
      },
    );
  const upload = async () => {
    try {
      const sourcePath = await invokeCommand("pick_native_file", {
        title: t("agent.desktop.workspaceSelectUploadFile"),
      });
      if (!sourcePath) return;
      await panel.uploadFile({ projectId: project.id, sourcePath, targetDirectory: panel.currentPath || undefined });
    } catch (failure) {
      frontendLogger.error("[AgentDesktopPage] Failed to upload workspace file", failure);
      toast.error(t("agent.desktop.workspaceUploadFailed", { error: shownError(failure, t) }));
    }
  };
  const panelError = panel.errorScope === "preview" ? "" : panel.error;
  const openPath = inspector?.path || null;

  if (view === "files")
    return (
      <ProjectFilesPanel
        project={project}
        titleBarActions={titleBarActions}
        entries={workspace.treeEntries}
        rules={fileRules}
        focusedPath={workspace.focusedPath || openPath || ""}
        isLoading={workspace.indexLoading}
        error={workspace.indexError || panelError}
        inspector={inspector}
        onCopyProjectPath={() => void copyPath()}
        onOpenProjectFolder={() => void openFolder()}
        onOpenWorkspacePath={onOpenFile}
        onRefreshIndex={workspace.refreshIndex}
      />
    );
  return (
    <WorkspacePanel
      project={project}
      titleBarActions={titleBarActions}
      entries={panel.entries}
      currentPath={panel.currentPath}
      openPath={openPath}
      gitStatus={panel.gitStatus}
      artifacts={artifacts}
      isLoading={panel.isLoading}
      error={panelError}
      inspector={inspector}
      onOpenEntry={(entry) => (entry.isDir ? void panel.loadEntries(project.id, entry.path) : onOpenFile(entry.path))}
      onBack={() => void panel.goBack(project.id)}
      onOpenArtifact={(path) => onOpenFile(artifactWorkspacePath(path, project.path))}
      onUploadFile={() => void upload()}
    />
  );
}
