import { useEffect, useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useMirevakAuth } from "../account/AuthProvider";
import { useAccountBalance } from "../account/useAccountBalance";
import { appIconUrl } from "../assets/pictures";
import { useSendPrompt } from "../chat/send/useSendPrompt";
import { useChatSession } from "../chat/useChatSession";
import { ScreenRecordingControls } from "../recording/ScreenRecordingControls";
import { ScheduleCenter } from "../schedule/ScheduleCenter";
import { useConversationPersistence } from "../chat/useConversationPersistence";
import { useTaskStream } from "../chat/useTaskStream";
import { ChatColumn } from "./ChatColumn";
import { DesktopComposerPickers } from "./DesktopComposerPickers";
import { DesktopProvider, type AppHandlers } from "./DesktopContext";
import { DesktopDialogs } from "./DesktopDialogs";
import { DesktopLayout } from "./DesktopLayout";
import { DesktopSidebar } from "./DesktopSidebar";
import { DramaCanvas, PlainCanvas } from "./CanvasViews";
import { HtmlPreviewPanel } from "../workspace/preview/html/HtmlPreviewPanel";
import { RightPanelView } from "./PanelViews";
import { sendWorkflow } from "./projectClassification";
import { conversationTypeLabel } from "./projectTypes";
import { sidebarModel } from "./sidebarModel";
import { useStableCallback } from "../shared/useStableCallback";
import { SupplementLayer } from "../supplement/SupplementLayer";
import { announceWorkspaceChanged } from "../shared/workspaceChanges";
import { useAppVersion } from "./data/nativeQueries";
import { holdsDramaFiles } from "../drama/dramaFiles";
import { DramaWorkbench } from "./DramaWorkbench";
import { useDramaDesk } from "./useDramaDesk";
import { useFileTreeRules } from "./fileTreeRules";
import { useAccountModel } from "./state/useAccountModel";
import { useComposerDraft } from "./state/useComposerDraft";
import { useConversationActions } from "./state/useConversationActions";
import { useConversationLists } from "./state/useConversationLists";
import { useConversationSelection } from "./state/useConversationSelection";
import { useDesktopDialogs } from "./state/useDesktopDialogs";
import { useDesktopFileViews } from "./state/useDesktopFileViews";
import { useDesktopNavigation } from "./state/useDesktopNavigation";
import { useDesktopProjects } from "./state/useDesktopProjects";
import { useOlderTaskAnswers } from "./state/useOlderTaskAnswers";
import { useOpenConversationReport } from "./state/useOpenConversationReport";
import { usePlaceholders } from "./state/usePlaceholders";
import { useProjectTypeChoice } from "./state/useProjectTypeChoice";
import { useQueuedDraftActions } from "./state/useQueuedDraftActions";
import { useStopTurn } from "./state/useStopTurn";
import { useAttachmentIntake } from "./useAttachmentIntake";
import { useComposerChoices } from "./useComposerChoices";
import { useDesktopPanels } from "./useDesktopPanels";
import { useDesktopWorkspace } from "./useDesktopWorkspace";
import { useWorkspacePanel } from "../workspace/useWorkspacePanel";
import { useRedrawDesk } from "./useRedrawDesk";
import { WindowShell } from "./WindowShell";

export { SCHEDULED_CONVERSATION_EVENT } from "./state/useConversationLists";
export { WORKSPACE_DIR_CHANGED_EVENT } from "./state/useDesktopProjects";

export type AgentDesktopPageProps = AppHandlers;

/** The signed-in member's region, when the account names one the page knows. */
function regionOf(userInfo: unknown): "CN" | "EN" | null {
  const region = String((userInfo as { region?: unknown } | null)?.region ?? "").toUpperCase();
  return region === "CN" || region === "EN" ? region : null;
}

/**
 * The signed-in desktop: projects and conversations in the sidebar, the chat
 * column beside them. The state lives in hooks by concern (./state); this is
 * where they are joined and handed to the views.
 */
export function AgentDesktopPage(props: AgentDesktopPageProps) {
  const { t } = useTranslation();
  const auth = useMirevakAuth();
  const persistence = useConversationPersistence();
  const balance = useAccountBalance(auth.username ?? "", auth.userInfo, false);
  const version = useAppVersion();
  const { projectConversations } = persistence;

  const projects = useDesktopProjects(projectConversations);
  const selection = useConversationSelection();
  const typeChoice = useProjectTypeChoice();
  const dialogs = useDesktopDialogs();
  const lists = useConversationLists(persistence, projects.projects);
  const { selectedConversationId, currentProjectId } = selection;
  const { types, selectedType } = typeChoice;

  const currentProject = projects.projects.find((p) => p.id === currentProjectId) ?? null;
  const openConversation =
    (selection.selectedProjectId &&
      projectConversations[selection.selectedProjectId]?.find((c) => c.id === selectedConversationId)) ||
    null;
  // The drama files the current project's folder holds, once its index is known (the workspace below reads it).
  const [folderFiles, setFolderFiles] = useState<{ projectId: string; paths: string[] } | null>(null);
  const classification = typeChoice.classify(
    currentProject,
    openConversation,
    folderFiles && folderFiles.projectId === currentProject?.id ? folderFiles.paths : null,
  );
  // The chat composer reads these: models, the chosen model, the permission mode and the project's skills.
  const choices = useComposerChoices(projects.settings, currentProject?.path ?? null);
  const chat = useChatSession({
    conversationId: selectedConversationId,
    project: currentProject,
    persistence,
    model: choices.models.find((m) => m.id === choices.selectedModelId),
    workflowSkillPath: classification.effectivePath,
    threadId: openConversation?.codexThreadId ?? null,
    onThreadRecovered: () => {
      if (selection.selectedProjectId) void lists.reloadProject(selection.selectedProjectId);
    },
  });

  const workflow = classification.kind === "plain" ? null : classification.kind === "drama" ? "drama" : "redraw";
  const desktopPanels = useDesktopPanels(currentProject?.id ?? null, workflow);
  const { panels, actions: panelActions } = desktopPanels;
  const workspacePanel = useWorkspacePanel();
  const fileViews = useDesktopFileViews(currentProject, selectedConversationId, desktopPanels, workspacePanel);

  const composerRef = useRef<HTMLDivElement>(null);
  const intake = useAttachmentIntake({
    currentProject,
    projects: projects.mergeOrder,
    conversationId: selectedConversationId,
    composerRef,
    onUseProject: (project) => navigation.projectCreated(project),
  });
  const composer = useComposerDraft(persistence, selection, intake);
  const conversationProject = useStableCallback(
    (conversationId: string) =>
      Object.entries(projectConversations).find(([, list]) => list.some((c) => c.id === conversationId))?.[0],
  );
  const taskStream = useTaskStream({
    orchestratorUrl: projects.orchestratorUrl,
    onMessage: persistence.appendConversationMessage,
    onReloadConversations: (conversationId) => {
      const projectId = conversationProject(conversationId);
      if (projectId) void lists.reloadProject(projectId);
    },
    onSettled: (conversationId) => {
      balance.scheduleTaskRefresh();
      const projectId = conversationProject(conversationId);
      if (projectId) projectWorkspace.refreshWorkflowQuietly(projectId);
    },
    // A file the task made shows in the project's views at once, and again as the agent finishes writing.
    onArtifact: (conversationId) => {
      const projectId = conversationProject(conversationId);
      if (!projectId) return;
      onWorkspaceChanged(projectId);
      projectWorkspace.artifactReady(projectId);
    },
  });
  const olderTaskAnswers = useOlderTaskAnswers(selectedConversationId, taskStream);
  const projectWorkspace = useDesktopWorkspace({
    panel: workspacePanel,
    project: currentProject,
    projects: projects.listedProjects,
    workflow,
    taskRunning:
      chat.runningTaskId !== null ||
      Object.keys(taskStream.runningTasks).some((id) => conversationProject(id) === currentProject?.id),
    conversationId: selectedConversationId,
    messageStore: persistence.messageStore,
    composerAttachments: intake.attachments,
    showPanels: desktopPanels,
    onSelectProject: (project) => void navigation.selectNewChatProject(project, false),
    onOpenFile: fileViews.onOpenFile,
    onShowFile: fileViews.onShowFile,
    openedFile: fileViews.inspector,
    onWorkflowRefresh: () => redrawDesk.refresh(),
  });
  // Links in replies resolve through the project's index; HTML documents open in the preview.
  const { onOpenHtmlPreview } = fileViews.messageActions;
  const messageActions = useMemo(
    () => ({ ...projectWorkspace.linkActions, onOpenHtmlPreview }),
    [projectWorkspace.linkActions, onOpenHtmlPreview],
  );

  const core = { persistence, projects, lists, selection, typeChoice, composer, dialogs };
  const navigation = useDesktopNavigation(core, { resumeLatestTask: taskStream.resumeLatestTask });
  // A redraw project waiting for its execution mode holds every send to the agent.
  const holdsSending = useStableCallback(() => redrawDesk.holdsSending());
  const { send, sendInstruction, createdConversation } = useSendPrompt(core, {
    holdsSending,
    navigation,
    choices,
    workflow: sendWorkflow,
    chat,
    currentProject,
    attachments: intake.attachments,
    workflowPath: classification.effectivePath,
    taskStream,
    opening: chat.opening,
    onSent: () => {
      balance.scheduleTaskRefresh();
      if (currentProject) projectWorkspace.refreshWorkflowQuietly(currentProject.id);
    },
  });
  const queueActions = useQueuedDraftActions(selectedConversationId, chat, composer);
  const stop = useStopTurn({
    chat,
    taskStream,
    openConversationId: selectedConversationId,
    createdConversation,
    onStopped: () => balance.scheduleTaskRefresh(),
  });
  const olderTaskId = selectedConversationId ? (taskStream.runningTasks[selectedConversationId] ?? null) : null;
  const actions = useConversationActions(core, {
    navigation,
    openConversation,
    runningTasks: taskStream.runningTasks,
    cancelRunningTask: taskStream.cancelRunningTask,
    onTaskStopped: () => balance.scheduleTaskRefresh(),
  });

  // The drama workbench and the redraw canvas read the panel's index of the project.
  const workspace = projectWorkspace.index;
  const indexedProjectId = currentProject?.id ?? null;
  useEffect(() => {
    const paths = workspace.index?.map((e) => e.path).filter((p) => holdsDramaFiles([p]));
    setFolderFiles((known) => {
      const next = indexedProjectId && paths ? { projectId: indexedProjectId, paths } : null;
      return JSON.stringify(next) === JSON.stringify(known) ? known : next;
    });
  }, [indexedProjectId, workspace.index]);
  // A background task (a pickup shot) wrote into the project: every view of its files reads them again.
  const onWorkspaceChanged = useStableCallback((projectId: string) => {
    announceWorkspaceChanged(projectId);
    if (projectId !== currentProject?.id) return;
    // The redraw workspace's refresh takes the index and git status with it.
    if (redrawDesk.isRedraw) redrawDesk.refresh();
    else projectWorkspace.refreshQuietly(projectId);
  });
  const drama = useDramaDesk(core, {
    project: currentProject,
    workflow,
    workspace,
    memberRegion: regionOf(auth.userInfo),
    navigation,
    sendInstruction,
    workflowPath: classification.effectivePath,
    holdsSending,
    selectedModelId: choices.selectedModelId,
    conversationBusy: (id) =>
      composer.sending ||
      (id !== null && id === selectedConversationId && chat.runningTaskId !== null) ||
      (id !== null && !!taskStream.runningTasks[id] && taskStream.taskStatuses[id] !== "waiting_user"),
    createdConversation,
    openCanvas: desktopPanels.openCanvas,
  });

  const typeLocked = typeChoice.lockedFor(currentProject, selectedConversationId !== null, {
    dramaFiles: classification.dramaFiles,
    preparedHere: drama.preparedHere(currentProject?.id ?? null),
  });

  const redrawDesk = useRedrawDesk({
    project: currentProject,
    kind: classification.kind,
    taskRunning: chat.runningTaskId !== null,
    composerRef,
    handlers: drama.handlers,
    showWorkbench: desktopPanels.showWorkbench,
    refreshProjectIndex: projectWorkspace.refreshQuietly,
  });

  const fileRules = useFileTreeRules(workflow, drama.data.pathContract, redrawDesk.pathContract);

  const placeholderSet = usePlaceholders(persistence, selectedConversationId, {
    types,
    selectedType,
    workflow,
    projectId: currentProject?.id ?? null,
  });
  const account = useAccountModel(props, balance, persistence.draftWriter.flushAll);

  const desktop = sidebarModel(core, {
    navigation,
    actions,
    runningTasks: taskStream.runningTasks,
    showMainView: desktopPanels.showMainView,
    openSearch: projectWorkspace.openSearch,
    account,
  });
  const createProject = () => {
    desktopPanels.showMainView("chat");
    dialogs.setCreatingProject(true);
  };

  const conversationOpen = selectedConversationId !== null;
  const pickers = (
    <DesktopComposerPickers
      core={core}
      project={currentProject}
      settledTypePath={
        conversationOpen
          ? (openConversation?.workflowSkillPath ?? null)
          : typeLocked
            ? classification.effectivePath
            : undefined
      }
      choices={choices}
      typeLocked={typeLocked}
      onSelectProject={(project) => void navigation.selectNewChatProject(project, false)}
      onCreateProject={createProject}
    />
  );

  const report = useOpenConversationReport(
    persistence,
    selectedConversationId,
    currentProject,
    openConversation,
    version,
  );

  const chatColumn = (
    <ChatColumn
      report={report}
      titleBarActions={panels.panel === null ? panelActions(false) : null}
      conversation={openConversation}
      typeLabel={
        openConversation
          ? conversationTypeLabel(types, currentProject, openConversation.workflowSkillPath ?? null, t)
          : null
      }
      typePicker={{
        types: conversationOpen || typeLocked ? [] : types,
        selectedId: selectedType?.id ?? null,
        onSelect: typeChoice.selectType,
      }}
      transcript={{
        messageStore: persistence.messageStore,
        pagingStore: persistence.pagingStore,
        onLoadOlderMessages: () =>
          selectedConversationId
            ? persistence.loadOlderConversationMessages(selectedConversationId)
            : Promise.resolve(false),
        runningTaskId: chat.runningTaskId,
        olderTask: olderTaskAnswers,
      }}
      recovery={chat.recovery}
      persistenceWarning={chat.session?.persistenceWarning ?? false}
      onRetryRecovery={chat.retry}
      sendError={
        composer.sendError &&
        composer.sendError.projectId === (selectedConversationId ? selection.selectedProjectId : currentProjectId) &&
        composer.sendError.conversationId === selectedConversationId
          ? composer.sendError.queuedMessageStarted
            ? t("agent.desktop.queuedDraft.alreadyStarted")
            : t("agent.desktop.messageSendFailed", { error: composer.sendError.error })
          : null
      }
      messageActions={messageActions}
      onPasteFiles={(files) => void intake.attachBrowserFiles(files)}
      onDropFiles={intake.nativeDrops ? undefined : (files) => void intake.attachBrowserFiles(files)}
      composer={{
        text: composer.text,
        onPromptChange: composer.onPromptChange,
        onPromptBlur: () => void composer.flushCurrentDraft(),
        rootRef: composerRef,
        skillSuggestions: choices.skills,
        selectedProjectTypeId: selectedType?.id ?? null,
        attachments: intake.attachments,
        onAttachFile: () => void intake.attachFiles(),
        onAttachFolder: () => void intake.attachFolder(),
        onRemoveAttachment: intake.removeAttachment,
        queuedDrafts: chat.queuedDrafts,
        editingQueuedDraftId: composer.editingQueuedIn(selectedConversationId),
        promptHistory: selectedConversationId
          ? (persistence.conversationPromptHistory[selectedConversationId] ?? [])
          : [],
        promptHistoryScopeKey: selectedConversationId,
        isSending: chat.runningTaskId !== null || olderTaskId !== null,
        isWaitingForUserReply:
          olderTaskId !== null && taskStream.taskStatuses[selectedConversationId ?? ""] === "waiting_user",
        isSubmitting: composer.sending || chat.opening,
        attentionPulseKey: composer.attentionPulseKey,
        promptPlaceholderOptions: placeholderSet.texts,
        promptPlaceholderKey: placeholderSet.key,
        pickers,
        onSendPrompt: (skills) => void send(skills),
        onCancelRunningTask: () => void stop(),
        ...queueActions,
      }}
    />
  );

  return (
    <DesktopProvider value={desktop}>
      <WindowShell
        right={<ScreenRecordingControls />}
        left={
          <>
            <img src={appIconUrl} alt="" width={18} height={18} className="size-[18px] shrink-0" draggable={false} />
            <span className="truncate font-semibold">MirevakVorn</span>
            {version ? (
              <span className="agent-text-meta shrink-0 whitespace-nowrap text-muted-foreground">v{version}</span>
            ) : null}
          </>
        }
      >
        {panels.mainView === "canvas" && currentProject ? (
          <PlainCanvas
            project={currentProject}
            workflowSkillPath={classification.effectivePath ?? ""}
            titleBarActions={panelActions(false)}
          />
        ) : (
          <DesktopLayout
            sidebarCollapsed={panels.sidebarCollapsed}
            onSidebarCollapsedChange={desktopPanels.setSidebarCollapsed}
            {...desktopPanels.widthOptions(fileViews.inspector?.path ?? null)}
            workspacePanel={
              panels.panel === "canvas" && workflow === "drama" && currentProject ? (
                <DramaCanvas
                  project={currentProject}
                  workflowSkillPath={classification.effectivePath ?? ""}
                  titleBarActions={panelActions(false)}
                  support={{
                    projectConfig: drama.data.projectConfig,
                    memberRegion: drama.data.memberRegion,
                    handlers: drama.handlers,
                  }}
                  layoutExpanded={panels.expanded}
                  onLayoutExpandedChange={desktopPanels.setCanvasExpanded}
                  canvasFocus={drama.canvasFocus}
                />
              ) : panels.panel === "canvas" && workflow === null && currentProject ? (
                // The canvas panel kept open from a workflow project into a plain one shows this project's canvas.
                <PlainCanvas
                  project={currentProject}
                  workflowSkillPath={classification.effectivePath ?? ""}
                  titleBarActions={panelActions(false)}
                  presentation="panel"
                />
              ) : panels.panel === "html-preview" ? (
                <HtmlPreviewPanel
                  document={fileViews.htmlPreview.document}
                  titleBarActions={panelActions(false)}
                  onClose={fileViews.htmlPreview.close}
                />
              ) : panels.panel === "files" ||
                (panels.panel === "workbench" && !redrawDesk.workbench && workflow !== "drama") ? (
                projectWorkspace.rightPanel(panels.panel, panelActions(false), fileRules)
              ) : panels.panel ? (
                <RightPanelView
                  panel={panels.panel}
                  project={currentProject}
                  projects={projects.listedProjects}
                  actions={panelActions(false)}
                  onOpenProject={(project) => void navigation.selectNewChatProject(project)}
                  workbench={redrawDesk.workbench}
                  canvasAgent={drama.handlers}
                  canvasFocus={drama.canvasFocus}
                  projectIndex={workspace}
                  redrawVariant={redrawDesk.variant}
                  canvasLayout={desktopPanels.canvasLayout}
                  workbenchFrame={
                    workflow === "drama" && currentProject ? (
                      <DramaWorkbench
                        project={currentProject}
                        drama={drama}
                        workspace={workspace}
                        titleBarActions={panelActions(false)}
                        artifacts={projectWorkspace.artifacts}
                        onOpenFile={fileViews.onOpenFile}
                        inspector={fileViews.inspector}
                      />
                    ) : undefined
                  }
                />
              ) : undefined
            }
            collapsedWorkspacePanelActions={panelActions(true)}
            collapseSidebarLabel={t("agent.desktop.collapseSidebar")}
            expandSidebarLabel={t("agent.desktop.expandSidebar")}
            sidebar={<DesktopSidebar />}
          >
            {panels.mainView === "schedule" ? (
              <ScheduleCenter
                projects={projects.listedProjects}
                gatewayModels={choices.models}
                defaultModelId={choices.selectedModelId}
                onOpenConversation={(projectId, conversationId, modelId) => {
                  if (modelId && choices.models.some((m) => m.id === modelId)) choices.selectModel(modelId);
                  desktop.actions.selectConversation(projectId, conversationId);
                }}
              />
            ) : (
              chatColumn
            )}
          </DesktopLayout>
        )}
        {projectWorkspace.searchDialog}
        <DesktopDialogs
          dialogs={dialogs}
          projectBusy={intake.creatingProject}
          onProjectCreated={navigation.projectCreated}
          confirmBusy={actions.confirmBusy}
          onConfirm={() => void actions.runConfirm()}
          onReloadModels={choices.reloadModels}
        />
        <SupplementLayer project={currentProject} onWorkspaceChanged={onWorkspaceChanged} />
      </WindowShell>
    </DesktopProvider>
  );
}
