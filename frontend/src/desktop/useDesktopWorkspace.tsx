// Joins the project workspace to the desktop: the right panel's project
// views, the transcript's link actions and the project file search, driven
// by the selected project and its running tasks.
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { frontendLogger, type ProjectRecord, type WorkspaceFilePreview } from "../bridge";
import type { ChatAttachment } from "../chat/attachments/attachmentKinds";
import { useConversationMessages, type ConversationMessageStore } from "../chat/useConversationPersistence";
import type { InspectorSlot } from "../shared/ui/InspectorSplit";
import { useStableCallback } from "../shared/useStableCallback";
import { messageAttachmentCandidates } from "../workspace/attachmentMedia";
import { conversationArtifacts } from "../workspace/conversationArtifacts";
import { useArtifactRefreshes } from "../workspace/useArtifactRefreshes";
import { ProjectFileSearchDialog } from "../workspace/ProjectFileSearchDialog";
import type { FileRuleOptions } from "../workspace/projectFileRules";
import { useProjectWorkspace } from "../workspace/useProjectWorkspace";
import { useWorkspaceLinkActions } from "../workspace/useWorkspaceLinkActions";
import type { WorkspacePanelHook } from "../workspace/useWorkspacePanel";
import { WorkspaceRightPanel } from "../workspace/WorkspaceRightPanel";
import type { Workflow } from "./panelState";

export function useDesktopWorkspace({
  panel,
  project,
  projects,
  workflow,
  taskRunning,
  conversationId,
  conversationTypeLabel,
  messageStore,
  composerAttachments,
  showPanels,
  onSelectProject,
  onOpenFile,
  onShowFile,
  openedFile,
  onWorkflowRefresh,
}: {
  panel: WorkspacePanelHook;
  project: ProjectRecord | null;
  projects: ProjectRecord[];
  workflow: Workflow;
  taskRunning: boolean;
  conversationId: string | null;
  conversationTypeLabel?: string;
  messageStore: ConversationMessageStore;
  composerAttachments: ChatAttachment[];
  showPanels: { showFiles(): void; showWorkbench(): void; showCanvas(): void };
  onSelectProject(project: ProjectRecord): void;
  /** Shows a file of the selected project in the inspector. */
  onOpenFile(path: string): void;
  /** Shows a file record the caller already has (media from outside the project). */
  onShowFile(file: WorkspaceFilePreview): void;
  /** The file the inspector shows now, which the panels embed. */
  openedFile: InspectorSlot | null;
  /** What else a workflow refresh reloads (the redraw workspace's own files). */
  onWorkflowRefresh?(): void;
}) {
  const { showFiles, showWorkbench, showCanvas } = showPanels;
  const workspace = useProjectWorkspace({ panel, project, workflow, taskRunning });
  const { setFocusedPath } = workspace;
  const projectId = project?.id ?? null;
  const messages = useConversationMessages(messageStore, conversationId);
  const artifacts = useMemo(
    () => conversationArtifacts(messages, conversationTypeLabel),
    [messages, conversationTypeLabel],
  );

  // A file to open once its project is the selected one (a search result of another project).
  const [pendingOpen, setPendingOpen] = useState<{ projectId: string; path: string } | null>(null);
  useEffect(() => {
    if (!pendingOpen || pendingOpen.projectId !== projectId) return;
    setPendingOpen(null);
    setFocusedPath(pendingOpen.path);
    onOpenFile(pendingOpen.path);
  }, [pendingOpen, projectId, setFocusedPath, onOpenFile]);

  // The inspector reads the file; the tree only marks its row.
  const open = (path: string) => {
    if (!projectId) return;
    setFocusedPath(path);
    onOpenFile(path);
  };

  const linkActions = useWorkspaceLinkActions({
    project,
    workflow,
    index: workspace.index,
    conversationId,
    mediaCandidates: () => [
      ...composerAttachments.map((a) => ({ ...a, conversationId: undefined })),
      ...messageAttachmentCandidates(messages),
    ],
    openFile: (id, path) => {
      if (id === projectId) open(path);
    },
    showPreview: onShowFile,
    focusFiles: (path) => {
      setFocusedPath(path);
      showFiles();
    },
    showPreviewPanel: (path) => {
      if (workflow === "redraw") {
        setFocusedPath(path);
        showFiles();
      } else showWorkbench();
    },
    openCanvas: showCanvas,
    reloadIndexSilently: (id) => void workspace.panel.loadWorkspaceIndex(id, { silent: true }),
  });

  const [searchOpen, setSearchOpen] = useState(false);
  const searchDialog = (
    <ProjectFileSearchDialog
      open={searchOpen}
      projects={projects}
      onOpenChange={setSearchOpen}
      onOpenResult={(item) => {
        setSearchOpen(false);
        showWorkbench();
        if (item.projectId === projectId) {
          open(item.entry.path);
          return;
        }
        const target = projects.find((p) => p.id === item.projectId);
        if (!target) return;
        setPendingOpen({ projectId: target.id, path: item.entry.path });
        onSelectProject(target);
      }}
    />
  );

  const rightPanel = (view: "files" | "workbench", titleBarActions: ReactNode, fileRules?: FileRuleOptions) => (
    <WorkspaceRightPanel
      inspector={openedFile}
      fileRules={fileRules}
      view={view}
      project={project}
      projects={projects}
      workspace={workspace}
      artifacts={artifacts}
      titleBarActions={titleBarActions}
      onOpenProject={onSelectProject}
      onOpenFile={open}
    />
  );

  /** A quiet reload of the panels' listing, index and git status after files changed in the background. */
  const refreshQuietly = (id: string) => {
    if (id === projectId) void workspace.refreshWorkflow(id, true);
  };
  /** The quiet refresh of a workflow project after a send, a settled task or a ready artifact. */
  const refreshWorkflowQuietly = useStableCallback((id: string) => {
    if (id !== projectId || workflow === null) return;
    workspace
      .refreshWorkflow(id, true)
      .catch((failure) => frontendLogger.error("[AgentDesktopPage] Failed to refresh drama workspace", failure));
    onWorkflowRefresh?.();
  });
  const artifactReady = useArtifactRefreshes(refreshWorkflowQuietly);

  return {
    rightPanel,
    linkActions,
    searchDialog,
    artifacts,
    openSearch: () => setSearchOpen(true),
    refreshQuietly,
    refreshWorkflowQuietly,
    artifactReady,
    index: workspace.indexState,
  };
}
