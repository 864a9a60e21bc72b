import { useCallback, useEffect, useRef, useState } from "react";
import type { ProjectRecord } from "../../bridge";
import { confirmLeaving, hasUnsavedEdits } from "../../shared/lib/unsavedEdits";
import { useStableCallback } from "../../shared/useStableCallback";
import { derivedWorkflowPath } from "../projectClassification";
import { workflowPathOf } from "../projectTypes";
import type { DesktopCore } from "./desktopCore";
import {
  clearStoredSelection,
  finishSelectionRestore,
  markReload,
  storeSelection,
  takeSelectionToRestore,
} from "../selectionStore";

interface NavigationInput {
  /** Follows an older task of the opened conversation that may still run. */
  resumeLatestTask(conversationId: string): unknown;
}

/**
 * Moving between conversations and new chats: opening a conversation (and the
 * one open before a reload), leaving it, starting a new chat, choosing its
 * project, and showing a project just created. Each move saves the draft of
 * the scope it leaves first and stays put when that fails.
 */
export function useDesktopNavigation(
  { persistence, projects, lists, selection, typeChoice, composer }: DesktopCore,
  { resumeLatestTask }: NavigationInput,
) {
  const { projectConversations, setProjectConversations, draftWriter } = persistence;
  const { selectedProjectId, selectedConversationId } = selection;
  const { flushCurrentDraft, loadDraftInto } = composer;
  const { pickType } = typeChoice;
  const [restore] = useState(takeSelectionToRestore);
  const restoreDone = useRef(restore === null);
  // The project the create dialog made last, until the drama folder preparation has passed it over once.
  const justCreated = useRef<string | null>(null);

  useEffect(() => {
    window.addEventListener("beforeunload", markReload);
    return () => window.removeEventListener("beforeunload", markReload);
  }, []);

  // Every move of the view counts, so a page action begun before one can tell it must leave the view alone.
  const moves = useRef(0);
  // The text a "New chat" press took out of a project's new chat, and the move it made: a first send under
  // way from that new chat keeps what was typed since it began.
  const newChatsEmptied = useRef(new Map<string, { text: string; move: number }>());

  // An unsaved edit in the workspace belongs to the project shown now: a move
  // to another project asks about it first, and stays put unless the user
  // saved or discarded it.
  const mayLeaveProject = (projectId: string | null) =>
    projectId === selection.currentProjectId ? Promise.resolve(true) : confirmLeaving("project");

  const finishRestore = () => {
    if (restoreDone.current) return;
    restoreDone.current = true;
    finishSelectionRestore();
  };

  // A move wins over what the page still meant to show, such as the conversation open before a reload.
  const moveView = () => {
    moves.current += 1;
    finishRestore();
  };

  const openConversationById = useStableCallback(
    async (projectId: string, conversationId: string, keepComposer = false) => {
      if (!(await mayLeaveProject(projectId))) return false;
      moveView();
      const changing = projectId !== selectedProjectId || conversationId !== selectedConversationId;
      if (changing && !(await flushCurrentDraft())) return false;
      // An edit of a queued message belongs to the conversation it waits in.
      if (changing) composer.endQueuedEdit();
      selection.setProject(projectId);
      selection.setSelectedConversationId(conversationId);
      typeChoice.setPendingWorkflowPath(null);
      storeSelection({ projectId, conversationId });
      const project = projects.projects.find((p) => p.id === projectId) ?? null;
      const conversation = projectConversations[projectId]?.find((c) => c.id === conversationId);
      pickType(project, conversation?.workflowSkillPath ?? null);
      if (!keepComposer) await loadDraftInto(projectId, conversationId);
      void resumeLatestTask(conversationId);
      return true;
    },
  );

  // Restores the open conversation after a reload, once the lists are known.
  const { projectsLoaded, dbProjects } = projects;
  useEffect(() => {
    if (restoreDone.current || !restore || !projectsLoaded) return;
    if (selectedConversationId) {
      finishRestore();
      return;
    }
    if (!dbProjects.some((p) => p.id === restore.projectId)) {
      finishRestore();
      clearStoredSelection();
      return;
    }
    const list = projectConversations[restore.projectId];
    if (!list) return;
    finishRestore();
    const conversation = list.find((c) => c.id === restore.conversationId);
    if (!conversation || conversation.archived) {
      clearStoredSelection();
      return;
    }
    // Its stored draft comes back with it: the composer holds nothing of its own yet.
    openConversationById(restore.projectId, restore.conversationId).then(
      (opened) => opened || clearStoredSelection(),
      () => clearStoredSelection(),
    );
  }, [restore, projectsLoaded, dbProjects, projectConversations, selectedConversationId, openConversationById]);

  const takeJustCreated = useCallback((projectId: string) => {
    if (justCreated.current !== projectId) return false;
    justCreated.current = null;
    return true;
  }, []);

  const leaveConversation = () => {
    moveView();
    composer.endQueuedEdit();
    selection.setSelectedConversationId(null);
    clearStoredSelection();
    composer.setPrompt("");
  };

  const showCreatedProject = (project: ProjectRecord, dialog?: { keepComposer: boolean }) => {
    // The open conversation's type is its own, not a choice for the new project's chats.
    const leftConversation = selection.selectedConversationId !== null;
    moveView();
    if (dialog) justCreated.current = project.id;
    composer.endQueuedEdit();
    selection.setSelectedConversationId(null);
    selection.setProject(project.id);
    clearStoredSelection();
    if (project.projectType || project.workflowSkillPath) {
      const picked = pickType(project, project.workflowSkillPath);
      typeChoice.setPendingWorkflowPath(project.workflowSkillPath || workflowPathOf(picked));
    } else if (leftConversation) {
      typeChoice.setPendingWorkflowPath(workflowPathOf(typeChoice.pickDefault()));
    } else {
      typeChoice.setPendingWorkflowPath(typeChoice.pendingWorkflowPath ?? workflowPathOf(typeChoice.selectedType));
    }
    if (!dialog) return;
    if (dialog.keepComposer) {
      draftWriter.schedule({ projectId: project.id, conversationId: null }, composer.draft);
      return;
    }
    composer.clear();
    void loadDraftInto(project.id, null);
  };

  return {
    openConversationById,
    leaveConversation,

    newChat: async (projectId?: string) => {
      const project = projectId ? projects.projects.find((p) => p.id === projectId) : undefined;
      if (!(await mayLeaveProject(project?.id ?? null))) return;
      moveView();
      if (!(await flushCurrentDraft())) return;
      if (project) {
        const scope = { projectId: project.id, conversationId: null };
        const text = selection.isOpenScope(project.id, null) ? composer.draft : (draftWriter.latest(scope) ?? "");
        if (text.trim() !== "") newChatsEmptied.current.set(project.id, { text, move: moves.current });
      }
      composer.endQueuedEdit();
      clearStoredSelection();
      selection.setSelectedConversationId(null);
      selection.setProject(project?.id ?? null);
      composer.setSendError(null);
      const picked = project
        ? pickType(project, derivedWorkflowPath(typeChoice.types, project))
        : typeChoice.pickDefault();
      typeChoice.setPendingWorkflowPath(workflowPathOf(picked));
      composer.setPrompt("");
      if (project) {
        draftWriter.saveNow({ projectId: project.id, conversationId: null }, "").catch(() => undefined);
      }
    },

    /**
     * Chooses the project of a new chat: by name from the composer (the type is
     * picked again for it and the project's draft replaces the text) or in the
     * composer's project choice (the chosen type and what the user has typed
     * stay, and become the project's draft). Without a project only the
     * pending workflow follows the type.
     */
    selectNewChatProject: async (project: ProjectRecord | null, pickTypeAgain = true) => {
      if (!(await mayLeaveProject(project?.id ?? null))) return;
      moveView();
      if (!(await flushCurrentDraft())) return;
      composer.endQueuedEdit();
      clearStoredSelection();
      selection.setSelectedConversationId(null);
      selection.setProject(project?.id ?? null);
      typeChoice.setPendingWorkflowPath(
        workflowPathOf(project && pickTypeAgain ? pickType(project) : typeChoice.selectedType),
      );
      if (!project) return;
      void lists.reloadProject(project.id);
      if (!pickTypeAgain && composer.draft.trim() !== "") {
        draftWriter.schedule({ projectId: project.id, conversationId: null }, composer.draft);
        return;
      }
      composer.clear();
      await loadDraftInto(project.id, null);
    },

    /** Whether `projectId` was just made by the create dialog; answers true only once. */
    takeJustCreated,

    /**
     * A project was created: it is listed and the next new chat goes to it.
     * One made in the create dialog takes what the composer holds when the
     * dialog was opened to keep it (a send without a project), else its own
     * new-chat draft. An unsaved edit of the project shown is asked about
     * first; kept, the new project is only listed.
     */
    projectCreated: (project: ProjectRecord, dialog?: { keepComposer: boolean }) => {
      projects.addProject(project);
      setProjectConversations((all) => ({ ...all, [project.id]: all[project.id] ?? [] }));
      if (hasUnsavedEdits()) void mayLeaveProject(project.id).then((go) => go && showCreatedProject(project, dialog));
      else showCreatedProject(project, dialog);
    },

    /** Marks the view as it is now, for `showCreatedConversation`. */
    viewMark: () => moves.current,

    /** The text a "New chat" press took out of the project's new chat since `mark`, if one did. */
    newChatEmptiedSince: (projectId: string, mark: number) => {
      const emptied = newChatsEmptied.current.get(projectId);
      return emptied && emptied.move > mark ? emptied.text : undefined;
    },

    /**
     * Opens a conversation the page just created, unless the view moved since
     * `mark` (the user went elsewhere meanwhile): true when it is shown.
     */
    showCreatedConversation: (projectId: string, conversationId: string, mark: number) => {
      if (mark !== moves.current) return false;
      selection.setProject(projectId);
      selection.setSelectedConversationId(conversationId);
      storeSelection({ projectId, conversationId });
      return true;
    },
  };
}

export type DesktopNavigation = ReturnType<typeof useDesktopNavigation>;
