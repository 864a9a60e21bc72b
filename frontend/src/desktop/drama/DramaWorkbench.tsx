import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, invokeCommand, type ProjectRecord } from "../../bridge";
import { DramaWorkspacePanel } from "../../drama/panel/DramaWorkspacePanel";
import type { WorkspaceIndexState } from "../data/useWorkspaceIndex";
import type { useDramaWorkspace } from "./useDramaWorkspace";

/** The drama panel in the right panel's place, wired to the desktop's handlers. */
export function DramaWorkbench({
  project,
  drama,
  workspace,
  titleBarActions,
}: {
  project: ProjectRecord;
  drama: ReturnType<typeof useDramaWorkspace>;
  workspace: WorkspaceIndexState;
  titleBarActions: ReactNode;
}) {
  const { i18n } = useTranslation();
  const language = i18n.language?.toLowerCase() ?? "";
  // Until the workspace inspector is here, a file opens in the system's own program.
  const open = (path: string) =>
    void invokeCommand("project_open_workspace_file", { projectId: project.id, path }).catch((error) =>
      toast.error(errorMessageOf(error)),
    );
  return (
    <DramaWorkspacePanel
      {...drama.data}
      {...drama.handlers}
      project={project}
      titleBarActions={titleBarActions}
      uiLanguage={language.startsWith("en") ? "en-US" : language.startsWith("zh") ? "zh-CN" : null}
      workspaceIndex={workspace.index}
      workspaceIndexLoading={workspace.loading}
      workspaceIndexError={workspace.error}
      onOpenWorkspacePath={open}
      onOpenEntry={(entry) => open(entry.path)}
      onLoadWorkspaceFilePath={(path) =>
        invokeCommand("project_read_workspace_file", { projectId: project.id, path }).catch(() => null)
      }
      onRefreshIndex={() => void workspace.reload()}
    />
  );
}
