import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import {
  errorMessageOf,
  invokeAfterLanguageSync,
  invokeCommand,
  type ConversationRecord,
  type ProjectRecord,
} from "../../bridge";
import type { ChatAttachment } from "../../chat/attachments/attachmentKinds";
import { runSlashCommand } from "../../chat/composer/slashCommands";
import type { SkillOption } from "../../chat/composer/suggestions";
import { modelConfigOf, type ChatSession } from "../../chat/useChatSession";
import { generatedTitle, provisionalTitle, titlePrompt } from "../conversationTitle";
import { isLegacyPath, isRedrawPath } from "../projectTypes";
import type { ModelChoices } from "../useComposerChoices";
import type { DesktopCore } from "./desktopCore";
import type { DesktopNavigation } from "./useDesktopNavigation";

interface SendInput {
  navigation: DesktopNavigation;
  choices: ModelChoices;
  chat: ChatSession;
  currentProject: ProjectRecord | null;
  attachments: ChatAttachment[];
}

/**
 * Sending the composer's text: a slash command, a message into the open
 * conversation (or an edit of a queued one), or the first message of a new
 * chat, which creates the conversation and then titles it.
 */
export function useSendPrompt(core: DesktopCore, input: SendInput) {
  const { t, i18n } = useTranslation();
  const { persistence, projects, lists, selection, typeChoice, composer, dialogs } = core;
  const { navigation, choices, chat, currentProject, attachments } = input;
  const selectedModel = choices.models.find((m) => m.id === choices.selectedModelId);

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
    persistence.setProjectConversations((all) => {
      const current = all[project.id]?.find((c) => c.id === conversation.id);
      userRenamed = !current || current.title !== provisional;
      return all;
    });
    if (userRenamed) return;
    try {
      const updated = await invokeCommand("conversation_update", { conversationId: conversation.id, title });
      persistence.replaceProjectConversation(project.id, updated, lists.includeArchived[project.id] ?? false);
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to update generated title", error);
    }
  };

  const sendIntoOpenConversation = async (conversationId: string, text: string, skills: SkillOption[]) => {
    const project = currentProject;
    if (!project) return;
    composer.setSending(true);
    try {
      if (composer.editingQueued) await chat.updateQueued(composer.editingQueued, text, attachments);
      else await chat.send(conversationId, text, attachments, project.path, skills);
      composer.clearWithDraft();
    } catch (error) {
      toast.error(t("agent.desktop.messageSendFailed", { error: errorMessageOf(error) }));
    } finally {
      composer.setSending(false);
    }
  };

  const startConversation = async (project: ProjectRecord, text: string, skills: SkillOption[]) => {
    composer.setSending(true);
    try {
      const title = provisionalTitle(text, t("agent.desktop.newChat"), i18n.language);
      const requestedPath = typeChoice.pendingWorkflowPath ?? undefined;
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
        projects.updateProject(project.id, (p) => ({
          ...p,
          projectType: p.projectType || impliedType,
          workflowSkillPath: p.workflowSkillPath || workflowPath,
        }));
      }
      typeChoice.setPendingWorkflowPath(null);
      persistence.replaceProjectConversation(project.id, conversation, lists.includeArchived[project.id] ?? false);
      persistence.setConversationMessages((all) => ({ ...all, [conversation.id]: [] }));
      // The message is stored before the conversation opens, so opening it finds the message.
      try {
        await chat.send(conversation.id, text, attachments, project.path, skills);
      } catch (error) {
        toast.error(t("agent.desktop.messageSendFailed", { error: errorMessageOf(error) }));
      }
      persistence.draftWriter.forget({ projectId: project.id, conversationId: null });
      await invokeCommand("conversation_save_draft", {
        projectId: project.id,
        conversationId: null,
        content: "",
      }).catch(() => undefined);
      navigation.showCreatedConversation(project.id, conversation.id);
      composer.clear();
      void generateTitle(project, conversation, text);
    } catch (error) {
      toast.error(t("agent.desktop.conversationCreateFailed", { error: errorMessageOf(error) }));
    } finally {
      composer.setSending(false);
    }
  };

  return async (skills: SkillOption[] = []) => {
    const text = composer.prompt.trim();
    if (!text || composer.sending) return;
    // Every turn runs on a gateway model; without one the user can only ask for the list again.
    if (!choices.selectedModelId) {
      dialogs.setModelRequired(true);
      return;
    }
    const handled = runSlashCommand(text, {
      models: choices.modelOptions,
      projects: projects.listedProjects,
      conversationOpen: selection.selectedConversationId !== null,
      t,
      notify: { info: toast.info, success: toast.success, error: toast.error },
      selectModel: (model) => choices.selectModel(model.id),
      selectProject: (project) => void navigation.selectNewChatProject(project),
      clearComposer: composer.clearWithDraft,
    });
    if (handled) return;
    if (selection.selectedConversationId) {
      return sendIntoOpenConversation(selection.selectedConversationId, text, skills);
    }
    if (!currentProject) {
      dialogs.setCreatingProject(true);
      return;
    }
    return startConversation(currentProject, text, skills);
  };
}
