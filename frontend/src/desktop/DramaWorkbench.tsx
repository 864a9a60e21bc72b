import type { ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand, type ProjectRecord } from "../bridge";
import { DramaWorkspacePanel } from "../drama/panel/DramaWorkspacePanel";
import type { InspectorSlot } from "../shared/ui/InspectorSplit";
import type { ConversationArtifact } from "../workspace/conversationArtifacts";
import type { ProjectIndexState } from "../workspace/useProjectWorkspace";
import { artifactWorkspacePath } from "../workspace/workspaceRecords";
import type { useDramaWorkspace } from "../drama/useDramaWorkspace";
import { shownError } from "../shared/lib/nativeRefusals";
import { readProjectDocument } from "../shared/lib/projectText";

/** The drama panel in the right panel's place, wired to the desktop's handlers. */
export function DramaWorkbench({
  project,
  drama,
  workspace,
  titleBarActions,
  artifacts,
  onOpenFile,
  inspector,
}: {
  project: ProjectRecord;
  drama: ReturnType<typeof useDramaWorkspace>;
  workspace: ProjectIndexState;
  titleBarActions: ReactNode;
  /** What the open conversation made, as its messages report. */
  artifacts: ConversationArtifact[];
  /** Shows a project file in the desktop's inspector. */
  onOpenFile(path: string): void;
  /** The desktop's open file, embedded in the panel. */
  inspector: InspectorSlot | null;
}) {
  const { i18n, t } = useTranslation();
  const language = i18n.language?.toLowerCase() ?? "";
  // A folder opens in the system's file manager; files open in the inspector.
  const openFolder = (path: string) =>
    void invokeCommand("project_open_workspace_file", { projectId: project.id, path }).catch((error) =>
      toast.error(shownError(error, t)),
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
      onOpenWorkspacePath={onOpenFile}
      onOpenEntry={(entry) => (entry.isDir ? openFolder(entry.path) : onOpenFile(entry.path))}
      artifacts={artifacts.map((a) => ({ id: a.path, label: a.label, path: a.path }))}
      onOpenArtifact={(artifact) => onOpenFile(artifactWorkspacePath(artifact.path, project.path))}
      onLoadWorkspaceFilePath={(path) => readProjectDocument(project.id, path).catch(() => null)}
      onRefreshIndex={() => void workspace.reload()}
      inspector={inspector}
    />
  );
}
