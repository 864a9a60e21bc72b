import { useCallback, useEffect, useMemo, useRef, useState, type MouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { useMirevakAuth } from "../account/AuthProvider";
import { formatCredits } from "../account/accountData";
import { accountInitial } from "../account/region";
import { useAccountBalance } from "../account/useAccountBalance";
import { useTheme, type Theme } from "../shared/theme/ThemeProvider";
import { appIconUrl } from "../assets/pictures";
import {
  errorMessageOf,
  invokeAfterLanguageSync,
  invokeCommand,
  listenEvent,
  type AppSettings,
  type ConversationRecord,
  type ProjectRecord,
  type WorkflowProjectType,
} from "../bridge";
import { ComposerPickers } from "../chat/composer/ComposerPickers";
import { runSlashCommand } from "../chat/composer/slashCommands";
import type { SkillOption } from "../chat/composer/suggestions";
import { isRunningOlderTask } from "../chat/orchestratorClient";
import { modelConfigOf, useChatSession } from "../chat/useChatSession";
import { useConversationPersistence } from "../chat/useConversationPersistence";
import type { OlderTaskAnswers } from "../chat/transcript/useOlderTaskControls";
import { useTaskStream } from "../chat/useTaskStream";
import { useUiLanguage } from "../locales";
import { useStoreSelector } from "../shared/externalStore";
import { ConfirmDialog } from "../shared/ui/ConfirmDialog";
import { ChatColumn } from "./ChatColumn";
import { mergeProjects } from "../chat/conversationOrder";
import { generatedTitle, provisionalTitle, titlePrompt } from "./conversationTitle";
import { CreateProjectDialog } from "./CreateProjectDialog";
import { CanvasMainView, RightPanelView } from "./PanelViews";
import { promptSuggestions } from "./promptSuggestions";
import { useAttachmentIntake } from "./useAttachmentIntake";
import { useDesktopPanels } from "./useDesktopPanels";
import { useComposerChoices } from "./useComposerChoices";
import { DesktopLayout } from "./DesktopLayout";
import { DesktopSidebar } from "./DesktopSidebar";
import {
  conversationTypeLabel,
  defaultType,
  isDramaPath,
  isDramaProjectType,
  isLegacyPath,
  isRedrawFamilyPath,
  isRedrawFamilyType,
  isRedrawPath,
  isUniversalType,
  LEGACY_REDRAW_TYPE,
  offeredTypes,
  pickTypeForProject,
  presentType,
  projectWorkflowOf,
  workflowPathOf,
} from "./projectTypes";
import { clearStoredSelection, markReload, storeSelection, takeSelectionToRestore } from "./selectionStore";
import { WindowShell } from "./WindowShell";

export const SCHEDULED_CONVERSATION_EVENT = "scheduled-task-conversation-created";
/** A window event of the settings dialog after the workspace folder moved. */
export const WORKSPACE_DIR_CHANGED_EVENT = "mirevakvorn-workspace-dir-changed";

type Confirm =
  | { kind: "archive"; projectId: string; conversation: ConversationRecord }
  | { kind: "deleteConversation"; projectId: string; conversation: ConversationRecord }
  | { kind: "deleteProject"; project: ProjectRecord };

export interface AgentDesktopPageProps {
  onNavigateSettings?(tab?: string): void;
  onNavigateAbout?(): void;
  onCheckUpdate?(): void;
  onInstallUpdate?(): void;
  hasUpdate?: boolean;
  isCheckingUpdate?: boolean;
  isInstallingUpdate?: boolean;
  canInstallUpdate?: boolean;
}

/** The signed-in desktop: projects and conversations in the sidebar, the chat column beside them. */
export function AgentDesktopPage({
  onNavigateSettings,
  onNavigateAbout,
  onCheckUpdate,
  onInstallUpdate,
  hasUpdate = false,
  isCheckingUpdate = false,
  isInstallingUpdate = false,
  canInstallUpdate = false,
}: AgentDesktopPageProps) {
  const { t, i18n } = useTranslation();
  const auth = useMirevakAuth();
  const { theme, setTheme } = useTheme();
  const { currentUiLanguage, changeUiLanguage } = useUiLanguage();
  const persistence = useConversationPersistence();
  const balance = useAccountBalance(auth.username ?? "", auth.userInfo, false);
  const { projectConversations, setProjectConversations, draftWriter } = persistence;

  const [version, setVersion] = useState("");
  const [dbProjects, setDbProjects] = useState<ProjectRecord[]>([]);
  const [settingsProjects, setSettingsProjects] = useState<Partial<ProjectRecord>[]>([]);
  const [orchestratorUrl, setOrchestratorUrl] = useState<string | null>(null);
  const [settings, setSettings] = useState<AppSettings | null>(null);
  const [projectsLoaded, setProjectsLoaded] = useState(false);
  const [workflowTypes, setWorkflowTypes] = useState<WorkflowProjectType[] | null>(null);
  const [selectedProjectId, setSelectedProjectId] = useState<string | null>(null);
  const [composerProjectId, setComposerProjectId] = useState<string | null>(null);
  const [selectedConversationId, setSelectedConversationId] = useState<string | null>(null);
  const [includeArchived, setIncludeArchived] = useState<Record<string, boolean>>({});
  const [editingProject, setEditingProject] = useState<{ id: string; name: string } | null>(null);
  const [editingConversation, setEditingConversation] = useState<{ id: string; title: string } | null>(null);
  const [creatingProject, setCreatingProject] = useState(false);
  const [confirm, setConfirm] = useState<Confirm | null>(null);
  const [confirmBusy, setConfirmBusy] = useState(false);
  const [selectedTypeId, setSelectedTypeId] = useState<string | null>(null);
  const [pendingWorkflowPath, setPendingWorkflowPath] = useState<string | null>(null);
  const [prompt, setPrompt] = useState("");
  const [sending, setSending] = useState(false);
  const [editingQueued, setEditingQueued] = useState<string | null>(null);
  const [modelRequired, setModelRequired] = useState(false);
  const listLoading = useRef(false);
  const [restore] = useState(takeSelectionToRestore);
  const restoreDone = useRef(restore === null);

  const projects = useMemo(
    () => mergeProjects(dbProjects, settingsProjects, projectConversations),
    [dbProjects, settingsProjects, projectConversations],
  );
  const listedProjects = useMemo(() => projects.filter((p) => !p.managed), [projects]);
  const types = useMemo(() => offeredTypes(workflowTypes), [workflowTypes]);
  const currentProjectId = selectedConversationId ? selectedProjectId : (composerProjectId ?? selectedProjectId);
  const currentProject = projects.find((p) => p.id === currentProjectId) ?? null;
  const openConversation =
    (selectedProjectId && projectConversations[selectedProjectId]?.find((c) => c.id === selectedConversationId)) ||
    null;
  const archivedVisible = Object.values(includeArchived).some(Boolean);
  const selectedType =
    types.find((type) => type.id === selectedTypeId) ??
    (selectedTypeId === LEGACY_REDRAW_TYPE.id ? LEGACY_REDRAW_TYPE : defaultType(types));
  // A project that already works in a drama or redraw workflow keeps it for new chats.
  const typeLocked = (() => {
    if (selectedConversationId || !currentProject) return false;
    const projectType = currentProject.projectType ?? null;
    const workflowPath = currentProject.workflowSkillPath ?? null;
    if (isRedrawFamilyType(projectType) || isRedrawFamilyPath(workflowPath)) return true;
    if (isDramaProjectType(projectType) && workflowPath?.trim() === "drama-gen/SKILL.md") return true;
    return (
      (isDramaProjectType(projectType) || isDramaPath(workflowPath)) &&
      !pendingWorkflowPath &&
      !(selectedType && isUniversalType(selectedType))
    );
  })();
  const pickerTypes = selectedConversationId || typeLocked ? [] : types;
  // The chat composer reads these: models, the chosen model, the permission mode and the project's skills.
  const composerChoices = useComposerChoices(settings, currentProject?.path ?? null);
  const selectedModel = composerChoices.models.find((m) => m.id === composerChoices.selectedModelId);
  const chat = useChatSession({
    conversationId: selectedConversationId,
    project: currentProject,
    persistence,
    model: selectedModel,
    workflowSkillPath: openConversation?.workflowSkillPath ?? pendingWorkflowPath ?? null,
  });

  const workflow = projectWorkflowOf(currentProject);
  const desktopPanels = useDesktopPanels(currentProject?.id ?? null, workflow);
  const { panels, actions: panelActions } = desktopPanels;

  const selectHasMessages = useCallback(
    (all: Record<string, unknown[]>) =>
      selectedConversationId !== null && (all[selectedConversationId]?.length ?? 0) > 0,
    [selectedConversationId],
  );
  // A boolean slice, so a streaming reply does not re-render the desktop.
  const hasMessages = useStoreSelector(
    persistence.messageStore.subscribe,
    persistence.messageStore.get,
    selectHasMessages,
  );
  const placeholderSet = useMemo(
    () =>
      promptSuggestions(
        {
          types,
          selectedType,
          workflow,
          projectId: currentProject?.id ?? null,
          conversationId: selectedConversationId,
          hasMessages,
        },
        t,
      ),
    [types, selectedType, workflow, currentProject?.id, selectedConversationId, hasMessages, t],
  );

  const composerRef = useRef<HTMLDivElement>(null);
  const intake = useAttachmentIntake({
    currentProject,
    projects,
    conversationId: selectedConversationId,
    composerRef,
    onUseProject: (project) => onProjectCreated(project),
  });
  const { attachments, setAttachments } = intake;

  const pickType = useCallback(
    (project: ProjectRecord | null, path?: string | null) => {
      const picked = pickTypeForProject(types, project, path);
      setSelectedTypeId(picked?.id ?? null);
      return picked;
    },
    [types],
  );
  const draftScope = useMemo(
    () => (currentProjectId ? { projectId: currentProjectId, conversationId: selectedConversationId } : null),
    [currentProjectId, selectedConversationId],
  );

  // ---- start-up loads ----
  useEffect(() => {
    invokeCommand("plugin:app|version").then(setVersion, (error) =>
      console.error("[AgentDesktopPage] Failed to load app version", error),
    );
    invokeCommand("project_list")
      .then(
        (list) => setDbProjects((current) => (list.length === 0 && current.length === 0 ? current : list)),
        (error) =>
          toast.error(
            t("agent.desktop.projectLoadFailed", {
              error: errorMessageOf(error),
              defaultValue: "Failed to load projects: {{error}}",
            }),
          ),
      )
      .finally(() => setProjectsLoaded(true));
    invokeCommand("get_settings").then(
      (loaded) => {
        setSettings(loaded);
        setSettingsProjects(Array.isArray(loaded?.projects) ? (loaded.projects as Partial<ProjectRecord>[]) : []);
        setOrchestratorUrl(typeof loaded?.orchestratorUrl === "string" ? loaded.orchestratorUrl : null);
      },
      (error) => console.error("[AgentDesktopPage] Failed to load settings", error),
    );
    invokeCommand("project_list_workflow_project_types").then(
      (list) => setWorkflowTypes(list.length === 0 ? [] : list),
      (error) => {
        console.error("[AgentDesktopPage] Failed to load project workflow types", error);
        setWorkflowTypes(null);
      },
    );
  }, [t]);

  useEffect(() => {
    window.addEventListener("beforeunload", markReload);
    return () => window.removeEventListener("beforeunload", markReload);
  }, []);

  // The settings move the workspace folder; the projects' paths change with it.
  useEffect(() => {
    const reloadProjects = () => {
      invokeCommand("project_list").then(setDbProjects, (error) =>
        console.error("[AgentDesktopPage] Failed to reload projects", error),
      );
    };
    window.addEventListener(WORKSPACE_DIR_CHANGED_EVENT, reloadProjects);
    return () => window.removeEventListener(WORKSPACE_DIR_CHANGED_EVENT, reloadProjects);
  }, []);

  const loadConversationLists = useCallback(async () => {
    if (listLoading.current || projects.length === 0) return;
    listLoading.current = true;
    try {
      const results = await Promise.all(
        projects.map((p) =>
          persistence.loadProjectConversations(p.id, false).then(
            (list) => [p.id, list] as const,
            (error) => {
              console.error("[AgentDesktopPage] Failed to load conversation list", error);
              return null;
            },
          ),
        ),
      );
      setProjectConversations((all) => {
        const next = { ...all };
        for (const entry of results) {
          if (!entry) continue;
          const [id, fresh] = entry;
          const seen = new Set(fresh.map((c) => c.id));
          const keptArchived = (all[id] ?? []).filter((c) => c.archived && !seen.has(c.id));
          next[id] = [...fresh, ...keptArchived];
        }
        return next;
      });
    } finally {
      listLoading.current = false;
    }
    // The list callback is renewed when the project list changes, not on every conversation change.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [projects.map((p) => p.id).join("\n")]);

  const { loadProjectConversations } = persistence;
  const reloadProjectConversations = useCallback(
    async (projectId: string, archived: boolean) => {
      try {
        const list = await loadProjectConversations(projectId, archived);
        setProjectConversations((all) => ({ ...all, [projectId]: list }));
      } catch (error) {
        console.error("[AgentDesktopPage] Failed to load conversation list", error);
      }
    },
    [loadProjectConversations, setProjectConversations],
  );

  const conversationProject = useCallback(
    (conversationId: string) =>
      Object.entries(projectConversations).find(([, list]) => list.some((c) => c.id === conversationId))?.[0],
    [projectConversations],
  );
  const taskStream = useTaskStream({
    orchestratorUrl,
    onMessage: persistence.appendConversationMessage,
    onReloadConversations: (conversationId) => {
      const projectId = conversationProject(conversationId);
      if (projectId) void reloadProjectConversations(projectId, includeArchivedRef.current[projectId] ?? false);
    },
    onSettled: () => balance.scheduleTaskRefresh(),
  });
  const olderTaskId = selectedConversationId ? (taskStream.runningTasks[selectedConversationId] ?? null) : null;
  const { replyToRunningTask, resolveApproval } = taskStream;
  const olderTaskAnswers = useMemo<OlderTaskAnswers | undefined>(
    () =>
      selectedConversationId
        ? {
            taskId: olderTaskId,
            reply: (taskId, text) => replyToRunningTask(selectedConversationId, taskId, text),
            resolveApproval: (taskId, approvalId, approved) =>
              resolveApproval(selectedConversationId, taskId, approvalId, approved),
          }
        : undefined,
    [selectedConversationId, olderTaskId, replyToRunningTask, resolveApproval],
  );

  // A scheduled run made a conversation of its own: its project's list gains it.
  const includeArchivedRef = useRef(includeArchived);
  useEffect(() => {
    includeArchivedRef.current = includeArchived;
  }, [includeArchived]);
  useEffect(() => {
    let active = true;
    let unlisten: (() => void) | undefined;
    listenEvent<{ projectId?: unknown }>(SCHEDULED_CONVERSATION_EVENT, ({ payload }) => {
      const projectId = typeof payload?.projectId === "string" ? payload.projectId : "";
      if (projectId) void reloadProjectConversations(projectId, includeArchivedRef.current[projectId] ?? false);
    }).then(
      (stop) => (active ? (unlisten = stop) : stop()),
      (error) => console.error("[AgentDesktopPage] Failed to listen for scheduled task conversations", error),
    );
    return () => {
      active = false;
      unlisten?.();
    };
  }, [reloadProjectConversations]);

  // ---- selection ----
  const flushCurrentDraft = useCallback(async () => {
    if (!draftScope) return true;
    try {
      await draftWriter.flush(draftScope);
      return true;
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to flush draft before scope change", error);
      return false;
    }
  }, [draftScope, draftWriter]);

  const loadDraftInto = useCallback(
    async (projectId: string, conversationId: string | null) => {
      setPrompt(await persistence.loadDraft(projectId, conversationId));
    },
    [persistence],
  );

  const openConversationById = useCallback(
    async (projectId: string, conversationId: string, keepComposer = false) => {
      const changing = projectId !== selectedProjectId || conversationId !== selectedConversationId;
      if (changing && !(await flushCurrentDraft())) return false;
      setSelectedProjectId(projectId);
      setComposerProjectId(projectId);
      setSelectedConversationId(conversationId);
      setPendingWorkflowPath(null);
      storeSelection({ projectId, conversationId });
      const project = projects.find((p) => p.id === projectId) ?? null;
      const conversation = projectConversations[projectId]?.find((c) => c.id === conversationId);
      pickType(project, conversation?.workflowSkillPath ?? null);
      if (!keepComposer) await loadDraftInto(projectId, conversationId);
      void taskStream.resumeLatestTask(conversationId);
      return true;
    },
    [
      flushCurrentDraft,
      loadDraftInto,
      pickType,
      projectConversations,
      projects,
      selectedConversationId,
      selectedProjectId,
      taskStream,
    ],
  );

  // Restores the open conversation after a reload, once the lists are known.
  useEffect(() => {
    if (restoreDone.current || !restore || !projectsLoaded) return;
    if (selectedConversationId) {
      restoreDone.current = true;
      return;
    }
    if (!dbProjects.some((p) => p.id === restore.projectId)) {
      restoreDone.current = true;
      clearStoredSelection();
      return;
    }
    const list = projectConversations[restore.projectId];
    if (!list) return;
    restoreDone.current = true;
    const conversation = list.find((c) => c.id === restore.conversationId);
    if (!conversation || conversation.archived) {
      clearStoredSelection();
      return;
    }
    openConversationById(restore.projectId, restore.conversationId, true).then(
      (opened) => opened || clearStoredSelection(),
      () => clearStoredSelection(),
    );
  }, [restore, projectsLoaded, dbProjects, projectConversations, selectedConversationId, openConversationById]);

  const leaveConversation = () => {
    setSelectedConversationId(null);
    clearStoredSelection();
    setPrompt("");
  };

  const onNewChat = async (projectId?: string) => {
    if (!(await flushCurrentDraft())) return;
    clearStoredSelection();
    const project = projectId ? projects.find((p) => p.id === projectId) : undefined;
    setSelectedConversationId(null);
    setSelectedProjectId(project?.id ?? null);
    setComposerProjectId(project?.id ?? null);
    const picked = project ? pickType(project) : defaultType(types);
    if (!project) setSelectedTypeId(picked?.id ?? null);
    setPendingWorkflowPath(workflowPathOf(picked));
    setPrompt("");
    if (project) {
      draftWriter.saveNow({ projectId: project.id, conversationId: null }, "").catch(() => undefined);
    }
  };

  const onPromptChange = (text: string) => {
    setPrompt(text);
    if (draftScope) draftWriter.schedule(draftScope, text);
  };

  // ---- the first send creates and titles the conversation ----
  const generateTitle = async (project: ProjectRecord, conversation: ConversationRecord, text: string) => {
    const provisional = conversation.title;
    let title = provisional;
    try {
      const modelConfig = modelConfigOf(selectedModel);
      const answer = await invokeAfterLanguageSync("codex_chat_once", {
        cwd: project.path,
        prompt: titlePrompt(text, i18n.language),
        ...(modelConfig ? { modelConfig } : {}),
      });
      title = generatedTitle(answer?.assistantText ?? "", provisional, i18n.language);
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to generate conversation title", error);
    }
    if (title === provisional) return;
    let userRenamed = false;
    setProjectConversations((all) => {
      const current = all[project.id]?.find((c) => c.id === conversation.id);
      userRenamed = !current || current.title !== provisional;
      return all;
    });
    if (userRenamed) return;
    try {
      const updated = await invokeCommand("conversation_update", { conversationId: conversation.id, title });
      persistence.replaceProjectConversation(project.id, updated, includeArchived[project.id] ?? false);
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to update generated title", error);
    }
  };

  const clearComposer = () => {
    setPrompt("");
    setAttachments([]);
    setEditingQueued(null);
  };

  const sendIntoOpenConversation = async (conversationId: string, text: string, skills: SkillOption[]) => {
    const project = currentProject;
    if (!project) return;
    setSending(true);
    try {
      if (editingQueued) await chat.updateQueued(editingQueued, text, attachments);
      else await chat.send(conversationId, text, attachments, project.path, skills);
      clearComposer();
      if (draftScope) draftWriter.schedule(draftScope, "");
    } catch (error) {
      toast.error(t("agent.desktop.messageSendFailed", { error: errorMessageOf(error) }));
    } finally {
      setSending(false);
    }
  };

  const clearComposerAndDraft = () => {
    clearComposer();
    if (draftScope) draftWriter.schedule(draftScope, "");
  };

  // The project a new chat will go to, chosen by name from the composer.
  /**
   * Chooses the project of a new chat: by name from the composer (the type is
   * picked again for it) or in the composer's project choice (the chosen type
   * stays). Without a project only the pending workflow follows the type.
   */
  const selectNewChatProject = async (project: ProjectRecord | null, pickTypeAgain = true) => {
    if (!(await flushCurrentDraft())) return;
    clearStoredSelection();
    setSelectedConversationId(null);
    setSelectedProjectId(project?.id ?? null);
    setComposerProjectId(project?.id ?? null);
    setPendingWorkflowPath(workflowPathOf(project && pickTypeAgain ? pickType(project) : selectedType));
    if (!project) return;
    clearComposer();
    void reloadProjectConversations(project.id, includeArchived[project.id] ?? false);
    await loadDraftInto(project.id, null);
  };

  const selectType = (type: WorkflowProjectType) => {
    setSelectedTypeId(type.id);
    setPendingWorkflowPath(workflowPathOf(type));
  };

  const onSend = async (skills: SkillOption[] = []) => {
    const text = prompt.trim();
    if (!text || sending) return;
    // Every turn runs on a gateway model; without one the user can only ask for the list again.
    if (!composerChoices.selectedModelId) {
      setModelRequired(true);
      return;
    }
    const handled = runSlashCommand(text, {
      models: composerChoices.modelOptions,
      projects: listedProjects,
      conversationOpen: selectedConversationId !== null,
      t,
      notify: { info: toast.info, success: toast.success, error: toast.error },
      selectModel: (model) => composerChoices.selectModel(model.id),
      selectProject: (project) => void selectNewChatProject(project),
      clearComposer: clearComposerAndDraft,
    });
    if (handled) return;
    if (selectedConversationId) return sendIntoOpenConversation(selectedConversationId, text, skills);
    const project = currentProject;
    if (!project) {
      setCreatingProject(true);
      return;
    }
    setSending(true);
    try {
      const title = provisionalTitle(text, t("agent.desktop.newChat"), i18n.language);
      const requestedPath = pendingWorkflowPath ?? undefined;
      const conversation = await invokeCommand("conversation_create", {
        projectId: project.id,
        title,
        ...(requestedPath ? { workflowSkillPath: requestedPath } : {}),
      });
      // The redraw skills make the project a redraw project; the native side stored that too.
      const workflowPath = conversation.workflowSkillPath ?? requestedPath ?? null;
      const impliedType = isRedrawPath(workflowPath)
        ? "redraw"
        : isLegacyPath(workflowPath)
          ? "drama-localization-redraw"
          : null;
      if (impliedType) {
        setDbProjects((list) =>
          list.map((p) =>
            p.id === project.id
              ? {
                  ...p,
                  projectType: p.projectType || impliedType,
                  workflowSkillPath: p.workflowSkillPath || workflowPath,
                }
              : p,
          ),
        );
      }
      setPendingWorkflowPath(null);
      persistence.replaceProjectConversation(project.id, conversation, includeArchived[project.id] ?? false);
      persistence.setConversationMessages((all) => ({ ...all, [conversation.id]: [] }));
      // The message is stored before the conversation opens, so opening it finds the message.
      try {
        await chat.send(conversation.id, text, attachments, project.path, skills);
      } catch (error) {
        toast.error(t("agent.desktop.messageSendFailed", { error: errorMessageOf(error) }));
      }
      draftWriter.forget({ projectId: project.id, conversationId: null });
      await invokeCommand("conversation_save_draft", {
        projectId: project.id,
        conversationId: null,
        content: "",
      }).catch(() => undefined);
      setSelectedProjectId(project.id);
      setComposerProjectId(project.id);
      setSelectedConversationId(conversation.id);
      storeSelection({ projectId: project.id, conversationId: conversation.id });
      clearComposer();
      void generateTitle(project, conversation, text);
    } catch (error) {
      toast.error(t("agent.desktop.conversationCreateFailed", { error: errorMessageOf(error) }));
    } finally {
      setSending(false);
    }
  };

  // ---- sidebar actions ----
  const onSaveConversationTitle = async (projectId: string, conversation: ConversationRecord) => {
    const title = editingConversation?.title.trim() ?? "";
    if (!title || title === conversation.title) {
      setEditingConversation(null);
      return;
    }
    try {
      await persistence.updateConversation(projectId, conversation.id, { title }, includeArchived[projectId]);
      setEditingConversation(null);
    } catch {
      // Reported by the updater; editing stays open.
    }
  };

  const onToggleConversationPinned = (projectId: string, conversation: ConversationRecord) => {
    persistence
      .updateConversation(projectId, conversation.id, { pinned: !conversation.pinned }, includeArchived[projectId])
      .catch(() => undefined);
  };

  const onArchiveConversation = (projectId: string, conversation: ConversationRecord, archived: boolean) => {
    if (archived) {
      setConfirm({ kind: "archive", projectId, conversation });
      return;
    }
    persistence
      .updateConversation(projectId, conversation.id, { archived: false }, includeArchived[projectId])
      .catch(() => undefined);
  };

  /** Stops an older task that still runs before its conversation goes; false when it could not be stopped. */
  const stopOlderTask = async (conversationId: string): Promise<boolean> => {
    let taskId: string | undefined;
    try {
      const state = await invokeCommand("conversation_get_latest_task_state", { conversationId });
      taskId = state && isRunningOlderTask(state) ? state.taskId : undefined;
    } catch {
      taskId = taskStream.runningTasks[conversationId];
    }
    if (!taskId) return true;
    const stopped = await taskStream.cancelRunningTask(conversationId, taskId);
    if (stopped) balance.scheduleTaskRefresh();
    return stopped;
  };

  const runConfirm = async () => {
    if (!confirm) return;
    setConfirmBusy(true);
    try {
      if (confirm.kind === "archive") {
        const { projectId, conversation } = confirm;
        await draftWriter.flush({ projectId, conversationId: conversation.id });
        await persistence.updateConversation(
          projectId,
          conversation.id,
          { archived: true },
          includeArchived[projectId],
        );
        if (conversation.id === selectedConversationId) leaveConversation();
      } else if (confirm.kind === "deleteConversation") {
        const { projectId, conversation } = confirm;
        await draftWriter.flush({ projectId, conversationId: conversation.id });
        if (!(await stopOlderTask(conversation.id))) return;
        await persistence.deleteConversation(projectId, conversation.id);
        draftWriter.forget({ projectId, conversationId: conversation.id });
        if (editingConversation?.id === conversation.id) setEditingConversation(null);
        if (conversation.id === selectedConversationId) leaveConversation();
        toast.success(t("agent.desktop.conversationDeleted"));
      } else {
        const { project } = confirm;
        try {
          await draftWriter.flushProject(project.id);
          for (const c of projectConversations[project.id] ?? []) {
            if (!(await stopOlderTask(c.id))) return;
          }
          await invokeCommand("project_delete", { projectId: project.id });
        } catch (error) {
          toast.error(t("agent.desktop.projectDeleteFailed", { error: errorMessageOf(error) }));
          return;
        }
        draftWriter.forgetProject(project.id);
        setDbProjects((list) => list.filter((p) => p.id !== project.id));
        setSettingsProjects((list) => list.filter((p) => p.id !== project.id));
        setProjectConversations((all) => {
          const next = { ...all };
          delete next[project.id];
          return next;
        });
        if (project.id === selectedProjectId || project.id === composerProjectId) {
          setSelectedProjectId(null);
          setComposerProjectId(null);
          leaveConversation();
        }
        toast.success(t("agent.desktop.projectDeleted"));
      }
      setConfirm(null);
    } catch {
      // The failing step reported itself; the dialog stays open.
    } finally {
      setConfirmBusy(false);
    }
  };

  const replaceProject = (updated: ProjectRecord) =>
    setDbProjects((list) => [...list.filter((p) => p.id !== updated.id), updated]);

  const onSaveProjectName = async (project: ProjectRecord) => {
    const name = editingProject?.name.trim() ?? "";
    if (!name || name === project.name) {
      setEditingProject(null);
      return;
    }
    try {
      replaceProject(await invokeCommand("project_update", { projectId: project.id, name }));
      setEditingProject(null);
    } catch (error) {
      toast.error(t("agent.desktop.projectUpdateFailed", { error: errorMessageOf(error) }));
    }
  };

  const onChangeProjectDirectory = async (project: ProjectRecord) => {
    try {
      const path = await invokeCommand("pick_native_project_directory", {
        title: t("agent.desktop.selectProjectDirectory"),
      });
      if (!path) return;
      replaceProject(await invokeCommand("project_update", { projectId: project.id, path }));
    } catch (error) {
      toast.error(t("agent.desktop.projectUpdateFailed", { error: errorMessageOf(error) }));
    }
  };

  const onToggleArchivedConversations = async () => {
    const show = !archivedVisible;
    if (!show && openConversation?.archived && !(await flushCurrentDraft())) return;
    const flags: Record<string, boolean> = {};
    for (const p of projects) flags[p.id] = show;
    setIncludeArchived(flags);
    await Promise.all(projects.map((p) => reloadProjectConversations(p.id, show)));
    if (!show && openConversation?.archived) leaveConversation();
  };

  const onProjectCreated = (project: ProjectRecord) => {
    setCreatingProject(false);
    setDbProjects((list) => [...list.filter((p) => p.id !== project.id), project]);
    setSelectedConversationId(null);
    setSelectedProjectId(project.id);
    setComposerProjectId(project.id);
    clearStoredSelection();
    setProjectConversations((all) => ({ ...all, [project.id]: all[project.id] ?? [] }));
    if (project.projectType || project.workflowSkillPath) {
      const picked = pickType(project, project.workflowSkillPath);
      setPendingWorkflowPath(project.workflowSkillPath || workflowPathOf(picked));
    } else {
      setPendingWorkflowPath(pendingWorkflowPath ?? workflowPathOf(selectedType));
    }
  };

  const onSignOut = async () => {
    try {
      await draftWriter.flushAll();
    } catch {
      // Signing out does not wait for a draft that cannot be saved.
    }
    auth.logout().catch((error) => toast.error(errorMessageOf(error)));
  };

  const accountName = auth.username ?? t("agent.desktop.accountUnknown");
  const confirmText = (() => {
    if (!confirm) return null;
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
  })();

  return (
    <WindowShell
      left={
        <>
          <img src={appIconUrl} alt="" width={18} height={18} className="size-[18px]" draggable={false} />
          <span className="font-semibold">MirevakVorn</span>
          {version ? <span className="agent-text-meta text-muted-foreground">v{version}</span> : null}
        </>
      }
    >
      {panels.mainView === "canvas" && currentProject ? (
        <CanvasMainView project={currentProject} actions={panelActions(false)} />
      ) : (
        <DesktopLayout
          sidebarCollapsed={panels.sidebarCollapsed}
          onSidebarCollapsedChange={desktopPanels.setSidebarCollapsed}
          {...desktopPanels.widthOptions}
          workspacePanel={
            panels.panel ? (
              <RightPanelView
                panel={panels.panel}
                project={currentProject}
                projects={listedProjects}
                actions={panelActions(false)}
                onOpenProject={(project) => void selectNewChatProject(project)}
              />
            ) : undefined
          }
          collapsedWorkspacePanelActions={panelActions(true)}
          collapseSidebarLabel={t("agent.desktop.collapseSidebar")}
          expandSidebarLabel={t("agent.desktop.expandSidebar")}
          sidebar={
            <DesktopSidebar
              projects={listedProjects}
              conversationProjects={projects}
              selectedProjectId={currentProjectId}
              selectedConversationId={selectedConversationId}
              projectConversations={projectConversations}
              runningConversationTasks={taskStream.runningTasks}
              archivedConversationsVisible={archivedVisible}
              editingProjectId={editingProject?.id ?? null}
              editingProjectName={editingProject?.name ?? ""}
              editingConversationId={editingConversation?.id ?? null}
              editingConversationTitle={editingConversation?.title ?? ""}
              isProjectSaving={false}
              accountName={accountName}
              accountInitial={accountInitial(auth.username ?? "")}
              creditBalanceLabel={formatCredits(balance.accountCredits)}
              inlineCreditAmount={balance.effectiveCredits}
              inlineCreditBalanceLabel={formatCredits(balance.effectiveCredits)}
              inlineCreditUsesParentAccount={balance.parentAccount !== null}
              frozenCreditBalanceLabel={(balance.frozenCredits ?? 0) > 0 ? formatCredits(balance.frozenCredits) : null}
              hasParentAccount={balance.parentAccount !== null}
              parentAccountName={balance.parentAccount?.name ?? null}
              parentCreditBalanceLabel={formatCredits(balance.parentAccount?.credits ?? null)}
              onRefreshAccountCredits={balance.refreshIfStale}
              theme={theme}
              uiLanguage={currentUiLanguage}
              onOpenSearch={() => undefined}
              onOpenSchedules={() => undefined}
              onNewChat={(id) => void onNewChat(id)}
              onAddProject={() => setCreatingProject(true)}
              onLoadConversationList={loadConversationLists}
              onProjectNameChange={(name) => setEditingProject((e) => (e ? { ...e, name } : e))}
              onSaveProjectName={(p) => void onSaveProjectName(p)}
              onCancelRenameProject={() => setEditingProject(null)}
              onStartRenameProject={(p) => setEditingProject({ id: p.id, name: p.name })}
              onChangeProjectDirectory={(p) => void onChangeProjectDirectory(p)}
              onDeleteProject={(project) => setConfirm({ kind: "deleteProject", project })}
              onSelectConversation={(p, c) => void openConversationById(p, c)}
              onConversationTitleChange={(title) => setEditingConversation((e) => (e ? { ...e, title } : e))}
              onSaveConversationTitle={(p, c) => void onSaveConversationTitle(p, c)}
              onCancelRenameConversation={() => setEditingConversation(null)}
              onStartRenameConversation={(c) => setEditingConversation({ id: c.id, title: c.title })}
              onToggleConversationPinned={onToggleConversationPinned}
              onArchiveConversation={onArchiveConversation}
              onDeleteConversation={(projectId, conversation) =>
                setConfirm({ kind: "deleteConversation", projectId, conversation })
              }
              onToggleArchivedConversations={() => void onToggleArchivedConversations()}
              onNavigateSettings={() => onNavigateSettings?.("general")}
              onNavigateAbout={() => onNavigateAbout?.()}
              onCheckUpdate={() => onCheckUpdate?.()}
              onInstallUpdate={() => onInstallUpdate?.()}
              hasUpdate={hasUpdate}
              isCheckingUpdate={isCheckingUpdate}
              isInstallingUpdate={isInstallingUpdate}
              canInstallUpdate={canInstallUpdate}
              onThemeChange={(next: Theme, event: MouseEvent) => setTheme(next, event)}
              onUiLanguageChange={(language) => void changeUiLanguage(language)}
              onSignOut={() => void onSignOut()}
            />
          }
        >
          <ChatColumn
            titleBarActions={panels.panel === null ? panelActions(false) : null}
            conversation={openConversation}
            typeLabel={
              openConversation
                ? conversationTypeLabel(types, currentProject, openConversation.workflowSkillPath ?? null, t)
                : null
            }
            pickerTypes={pickerTypes}
            selectedTypeId={selectedType?.id ?? null}
            onSelectType={selectType}
            pickers={
              <ComposerPickers
                projectTypeOptions={types.map((type) => ({ id: type.id, name: presentType(type, t).label }))}
                selectedProjectTypeId={selectedType?.id ?? null}
                isProjectTypeSelectionLocked={selectedConversationId !== null || typeLocked}
                onProjectTypeChange={(id) => {
                  const type = types.find((x) => x.id === id);
                  if (type && !selectedConversationId) selectType(type);
                }}
                projectOptions={listedProjects.map((p) => ({ id: p.id, name: p.name, description: p.path }))}
                selectedProjectId={currentProjectId}
                defaultProjectLabel={
                  !selectedConversationId && !currentProjectId ? t("agent.desktop.defaultProjectName") : undefined
                }
                isProjectSelectionLocked={selectedConversationId !== null}
                onProjectChange={(id) => {
                  if (selectedConversationId) return;
                  void selectNewChatProject(listedProjects.find((p) => p.id === id) ?? null, false);
                }}
                onCreateProject={() => setCreatingProject(true)}
                modelOptions={composerChoices.modelOptions}
                selectedModelId={composerChoices.selectedModelId}
                onModelChange={composerChoices.selectModel}
              />
            }
            projectId={currentProject?.id ?? null}
            messageStore={persistence.messageStore}
            pagingStore={persistence.pagingStore}
            onLoadOlderMessages={() =>
              selectedConversationId
                ? persistence.loadOlderConversationMessages(selectedConversationId)
                : Promise.resolve(false)
            }
            runningTaskId={chat.runningTaskId}
            olderTask={olderTaskAnswers}
            recovery={chat.recovery}
            persistenceWarning={chat.session?.persistenceWarning ?? false}
            onRetryRecovery={chat.retry}
            prompt={prompt}
            sending={sending}
            attachments={attachments}
            onAttachFile={() => void intake.attachFiles()}
            onAttachFolder={() => void intake.attachFolder()}
            onRemoveAttachment={intake.removeAttachment}
            onPasteFiles={(files) => void intake.attachBrowserFiles(files)}
            onDropFiles={intake.nativeDrops ? undefined : (files) => void intake.attachBrowserFiles(files)}
            composerRef={composerRef}
            queuedDrafts={chat.queuedDrafts}
            promptHistory={
              selectedConversationId ? (persistence.conversationPromptHistory[selectedConversationId] ?? []) : []
            }
            onPromptChange={onPromptChange}
            onPromptBlur={() => void flushCurrentDraft()}
            skills={composerChoices.skills}
            placeholderOptions={placeholderSet.texts}
            placeholderKey={placeholderSet.key}
            onSend={(skills) => void onSend(skills)}
            onStop={() =>
              void chat
                .stop()
                .catch((error) => toast.error(t("agent.desktop.taskCancelFailed", { error: errorMessageOf(error) })))
            }
            onEditQueued={(id) => {
              const draft = chat.queuedDrafts.find((d) => d.clientRequestId === id || d.id === id);
              if (!draft) return;
              setEditingQueued(draft.clientRequestId);
              setPrompt(draft.content);
              setAttachments(draft.attachments);
            }}
            onRemoveQueued={(id) => void chat.removeQueued(id).catch((error) => toast.error(errorMessageOf(error)))}
            onResumeQueued={() => void chat.resumeQueue().catch((error) => toast.error(errorMessageOf(error)))}
          />
        </DesktopLayout>
      )}
      <CreateProjectDialog
        open={creatingProject}
        type={selectedType}
        onClose={() => setCreatingProject(false)}
        onCreated={onProjectCreated}
      />
      <ConfirmDialog
        isOpen={confirm !== null}
        title={confirmText?.title ?? ""}
        message={confirmText?.message ?? ""}
        confirmText={confirmText?.confirm}
        disabled={confirmBusy}
        onConfirm={() => void runConfirm()}
        onCancel={() => setConfirm(null)}
      />
      <ConfirmDialog
        isOpen={modelRequired}
        variant="info"
        title={t("agent.desktop.modelRequiredTitle")}
        message={t("agent.desktop.modelRequiredMessage")}
        confirmText={t("agent.desktop.modelRequiredConfirm")}
        onConfirm={() => {
          setModelRequired(false);
          void composerChoices.reloadModels();
        }}
        onCancel={() => setModelRequired(false)}
      />
    </WindowShell>
  );
}
