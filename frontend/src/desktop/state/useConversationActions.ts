import { useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { invokeCommand, type ConversationRecord, type ProjectRecord } from "../../bridge";
import { isRunningOlderTask } from "../../chat/orchestratorClient";
import type { DesktopCore } from "./desktopCore";
import type { DesktopNavigation } from "./useDesktopNavigation";
import { shownError } from "../../shared/lib/nativeRefusals";
import { confirmLeaving, hasUnsavedEdits, type LeaveReason } from "../../shared/lib/unsavedEdits";
import type { Confirm } from "./useDesktopDialogs";

interface ActionsInput {
  navigation: DesktopNavigation;
  openConversation: ConversationRecord | null;
  runningTasks: Record<string, string>;
  cancelRunningTask(conversationId: string, taskId: string): Promise<boolean>;
  /** Credits move after a task stops. */
  onTaskStopped(): void;
}

/**
 * What the sidebar does to projects and conversations: renaming, moving a
 * project's folder, pinning, archiving and deleting (the last two after the
 * user confirms), and showing the archived conversations.
 */
export function useConversationActions(core: DesktopCore, input: ActionsInput) {
  const { t } = useTranslation();
  const { persistence, projects, lists, selection, dialogs, composer } = core;
  const { navigation, openConversation } = input;
  const { draftWriter } = persistence;
  const [editingProject, setEditingProject] = useState<{ id: string; name: string } | null>(null);
  const [editingConversation, setEditingConversation] = useState<{ id: string; title: string } | null>(null);
  const [confirmBusy, setConfirmBusy] = useState(false);
  const archivedOf = (projectId: string) => lists.includeArchived[projectId];
  const updateConversation = (projectId: string, id: string, change: Partial<ConversationRecord>) =>
    persistence.updateConversation(projectId, id, change, archivedOf(projectId));

  /** Stops an older task that still runs before its conversation goes; false when it could not be stopped. */
  const stopOlderTask = async (conversationId: string): Promise<boolean> => {
    let taskId: string | undefined;
    try {
      const state = await invokeCommand("conversation_get_latest_task_state", { conversationId });
      taskId = state && isRunningOlderTask(state) ? state.taskId : undefined;
    } catch {
      taskId = input.runningTasks[conversationId];
    }
    if (!taskId) return true;
    const stopped = await input.cancelRunningTask(conversationId, taskId);
    if (stopped) input.onTaskStopped();
    return stopped;
  };

  /** Whose edits a removal leaves behind: every edit of a project deleted, the panels' of the conversation open. */
  const editsLeftBy = (confirm: Confirm): { projectId: string; reason: LeaveReason } | null => {
    if (confirm.kind === "deleteProject") return { projectId: confirm.project.id, reason: "deleteProject" };
    if (confirm.conversation.id !== selection.selectedConversationId) return null;
    const reason = confirm.kind === "archive" ? "archiveConversation" : "deleteConversation";
    return { projectId: confirm.projectId, reason };
  };

  const confirmed = async () => {
    const { confirm } = dialogs;
    if (!confirm) return;
    // The edits a removal would leave behind are asked about first, in place
    // of the removal's own question; kept, nothing is removed.
    const asked = editsLeftBy(confirm);
    if (asked && hasUnsavedEdits(asked.projectId)) {
      dialogs.setConfirm(null);
      if (!(await confirmLeaving(asked.reason, asked.projectId))) return;
    }
    if (confirm.kind === "archive") {
      const { projectId, conversation } = confirm;
      await draftWriter.flush({ projectId, conversationId: conversation.id });
      await updateConversation(projectId, conversation.id, { archived: true });
      if (conversation.id === selection.selectedConversationId) navigation.leaveConversation();
    } else if (confirm.kind === "deleteConversation") {
      const { projectId, conversation } = confirm;
      await draftWriter.flush({ projectId, conversationId: conversation.id });
      if (!(await stopOlderTask(conversation.id))) return;
      await persistence.deleteConversation(projectId, conversation.id);
      draftWriter.forget({ projectId, conversationId: conversation.id });
      if (editingConversation?.id === conversation.id) setEditingConversation(null);
      if (conversation.id === selection.selectedConversationId) navigation.leaveConversation();
      toast.success(t("agent.desktop.conversationDeleted"));
    } else {
      const { project } = confirm;
      try {
        await draftWriter.flushProject(project.id);
        for (const c of persistence.projectConversations[project.id] ?? []) {
          if (!(await stopOlderTask(c.id))) return;
        }
        await invokeCommand("project_delete", { projectId: project.id });
      } catch (error) {
        toast.error(t("agent.desktop.projectDeleteFailed", { error: shownError(error, t) }));
        return;
      }
      draftWriter.forgetProject(project.id);
      projects.forgetProject(project.id);
      persistence.setProjectConversations((all) => {
        const next = { ...all };
        delete next[project.id];
        return next;
      });
      if (project.id === selection.selectedProjectId || project.id === selection.composerProjectId) {
        selection.setProject(null);
        navigation.leaveConversation();
      }
      toast.success(t("agent.desktop.projectDeleted"));
    }
    dialogs.setConfirm(null);
  };

  return {
    editingProject,
    editingConversation,
    confirmBusy,

    startRenameProject: (p: ProjectRecord) => setEditingProject({ id: p.id, name: p.name }),
    changeProjectName: (name: string) => setEditingProject((e) => (e ? { ...e, name } : e)),
    cancelRenameProject: () => setEditingProject(null),
    saveProjectName: async (project: ProjectRecord) => {
      const name = editingProject?.name.trim() ?? "";
      if (!name || name === project.name) {
        setEditingProject(null);
        return;
      }
      try {
        projects.replaceProject(await invokeCommand("project_update", { projectId: project.id, name }));
        setEditingProject(null);
      } catch (error) {
        toast.error(t("agent.desktop.projectUpdateFailed", { error: shownError(error, t) }));
      }
    },
    changeProjectDirectory: async (project: ProjectRecord) => {
      try {
        const path = await invokeCommand("pick_native_project_directory", {
          title: t("agent.desktop.selectProjectDirectory"),
        });
        if (!path) return;
        projects.replaceProject(await invokeCommand("project_update", { projectId: project.id, path }));
      } catch (error) {
        toast.error(t("agent.desktop.projectUpdateFailed", { error: shownError(error, t) }));
      }
    },
    deleteProject: (project: ProjectRecord) => dialogs.setConfirm({ kind: "deleteProject", project }),

    startRenameConversation: (c: ConversationRecord) => setEditingConversation({ id: c.id, title: c.title }),
    changeConversationTitle: (title: string) => setEditingConversation((e) => (e ? { ...e, title } : e)),
    cancelRenameConversation: () => setEditingConversation(null),
    saveConversationTitle: async (projectId: string, conversation: ConversationRecord) => {
      const title = editingConversation?.title.trim() ?? "";
      if (!title || title === conversation.title) {
        setEditingConversation(null);
        return;
      }
      try {
        await updateConversation(projectId, conversation.id, { title });
        setEditingConversation(null);
      } catch {
        // Reported by the updater; editing stays open.
      }
    },
    toggleConversationPinned: (projectId: string, conversation: ConversationRecord) => {
      updateConversation(projectId, conversation.id, { pinned: !conversation.pinned }).catch(() => undefined);
    },
    archiveConversation: (projectId: string, conversation: ConversationRecord, archived: boolean) => {
      if (archived) {
        dialogs.setConfirm({ kind: "archive", projectId, conversation });
        return;
      }
      updateConversation(projectId, conversation.id, { archived: false }).catch(() => undefined);
    },
    deleteConversation: (projectId: string, conversation: ConversationRecord) =>
      dialogs.setConfirm({ kind: "deleteConversation", projectId, conversation }),

    toggleArchivedConversations: async () => {
      const show = !lists.archivedVisible;
      if (!show && openConversation?.archived && !(await composer.flushCurrentDraft())) return;
      await lists.showArchived(show);
      if (!show && openConversation?.archived) navigation.leaveConversation();
    },

    /** Carries out the confirmed removal; the dialog stays open when a step fails. */
    runConfirm: async () => {
      if (!dialogs.confirm) return;
      setConfirmBusy(true);
      try {
        await confirmed();
      } catch {
        // The failing step reported itself; the dialog stays open.
      } finally {
        setConfirmBusy(false);
      }
    },
  };
}

export type ConversationActions = ReturnType<typeof useConversationActions>;
