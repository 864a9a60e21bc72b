import { useEffect, useRef } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import {
  errorMessageOf,
  invokeAfterLanguageSync,
  invokeCommand,
  type ConversationRecord,
  type ProjectRecord,
} from "../../bridge";
import type { ChatAttachment } from "../attachments/attachmentKinds";
import { recordAttachmentManifest } from "../attachments/attachmentManifest";
import { replyWithAttachments } from "../attachments/replyText";
import { runSlashCommand } from "../composer/slashCommands";
import type { SkillOption } from "../composer/suggestions";
import { generatedTitle, provisionalTitle, titlePrompt } from "../conversationTitle";
import type { DraftScope } from "../draftWriter";
import { QueuedMessageStartedError } from "../turnRules";
import { modelConfigOf } from "../turnInput";
import type { ChatSession } from "../useChatSession";
import type { useTaskStream } from "../useTaskStream";
import type { SendModels, SendNavigation, SendState, SendWorkflow } from "./sendPorts";

interface SendInput {
  navigation: SendNavigation;
  choices: SendModels;
  workflow: SendWorkflow;
  chat: ChatSession;
  currentProject: ProjectRecord | null;
  attachments: ChatAttachment[];
  /** The workflow skill path the page determined for the current project and conversation. */
  workflowPath: string | null;
  taskStream: ReturnType<typeof useTaskStream>;
  /** The open conversation is being opened (attached); a send waits for it. */
  opening: boolean;
  /** Credits move after every send. */
  onSent(): void;
  /** The send gate every path to the agent passes: true when nothing may be sent now (the user has been told why). */
  holdsSending?(): boolean;
}

/**
 * One message to the agent: the composer's text with its attachments, or an
 * instruction of the page (a workbench button, a canvas, an inspector), which
 * goes without attachments and leaves the composer, its draft and a queued
 * message under edit as they are.
 */
interface SendRequest {
  text: string;
  attachments: ChatAttachment[];
  workflowPath: string | null;
  skills: SkillOption[];
  instruction: boolean;
}

/** The titles a conversation has before its first message is titled. */
const DEFAULT_TITLES = ["New chat", "新建会话"];

/**
 * Sending the composer's text: a slash command, a message into the open
 * conversation (or an edit of a queued one), or the first message of a new
 * chat, which creates the conversation and then titles it.
 */
export function useSendPrompt(core: SendState, input: SendInput) {
  const { t, i18n } = useTranslation();
  const { persistence, projects, lists, selection, typeChoice, composer, dialogs } = core;
  const { navigation, choices, workflow, chat, currentProject, attachments, workflowPath, taskStream } = input;
  // The conversation the last first send created; a stop goes to it when the open one runs nothing.
  const createdConversation = useRef<string | null>(null);
  const sendsUnderWay = useRef(0);
  const waitingInstructions = useRef<Array<() => void>>([]);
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

  /** A failed send keeps the text; an edit of a queued message whose turn has started ends. */
  const sendFailed = (projectId: string | null, conversationId: string | null, error: unknown) => {
    const started = error instanceof QueuedMessageStartedError;
    const text = started
      ? t("agent.desktop.queuedDraft.alreadyStarted")
      : t("agent.desktop.messageSendFailed", { error: errorMessageOf(error) });
    if (started) composer.endQueuedEdit();
    console.error("[AgentDesktopPage] Failed to send Codex message", error);
    toast.error(text);
    composer.setSendError({ projectId, conversationId, error: errorMessageOf(error), queuedMessageStarted: started });
  };

  const followUp = (label: string, work: Promise<unknown>) =>
    work.catch((error) => console.error(`[AgentDesktopPage] Codex ${label} follow-up failed`, error));

  const sendIntoOpenConversation = async (conversationId: string, text: string, request: SendRequest) => {
    const project = currentProject;
    if (!project) return false;
    const conversation = persistence.projectConversations[project.id]?.find((c) => c.id === conversationId);
    const untitled =
      conversation &&
      (persistence.messageStore.get()[conversationId]?.length ?? 0) === 0 &&
      !conversation.workflowSkillPath &&
      [t("agent.desktop.newChat"), ...DEFAULT_TITLES].includes(conversation.title.trim());
    const before = composer.prompt;
    const scope = composer.draftScope;
    const skills = workflow.completeSkills(request.workflowPath, request.skills);
    composer.setSending(true);
    try {
      if (untitled && conversation) void generateTitle(project, conversation, text);
      // The page's own instructions go as messages of their own: a queued message the user edits stays theirs.
      const editing = request.instruction ? null : composer.editingQueuedIn(conversationId);
      if (editing) {
        await chat.updateQueued(conversationId, editing, text, request.attachments, skills);
        composer.endQueuedEdit();
      } else await chat.send(conversationId, text, request.attachments, project.path, skills, request.workflowPath);
      if (!request.instruction) afterSend(scope, before, request.attachments);
      void followUp("conversation reload", lists.reloadProject(project.id));
      return true;
    } catch (error) {
      sendFailed(project.id, conversationId, error);
      return false;
    } finally {
      composer.setSending(false);
    }
  };

  /** The draft of `scope` now: the composer's while it shows the scope, else the last the page wrote for it. */
  const textIn = (scope: DraftScope, fallback: string) =>
    selection.isOpenScope(scope.projectId, scope.conversationId)
      ? composer.draft
      : (persistence.draftWriter.latest(scope) ?? fallback);

  /**
   * What a sent message leaves in the scope it was typed in, wherever the
   * user is now: the attachments that went out leave the composer (those
   * added meanwhile stay), and the text leaves the scope's composer and
   * stored draft, unless the user typed on meanwhile: then it stays.
   */
  const afterSend = (scope: DraftScope | null, before: string, sent: ChatAttachment[]) => {
    composer.dropSent(sent);
    if (!scope || selection.isOpenScope(scope.projectId, scope.conversationId)) return composer.takeOut(before, scope);
    if (textIn(scope, before) === before) persistence.draftWriter.schedule(scope, "");
  };

  /**
   * After the first message of a new chat the view follows into the new
   * conversation, unless the user went elsewhere meanwhile. Text typed in the
   * new chat since the send began stays where the user looks for it: in the
   * new chat while they are in it, else as the new conversation's draft (in
   * the composer when it is open), unless that conversation holds text of the
   * user's own; then it stays the new chat's draft. A "New chat" press of the
   * same project meanwhile took the text out of the new chat: it goes to the
   * new conversation, and the new chat keeps what was typed there since.
   */
  const afterFirstSend = async (
    projectId: string,
    conversationId: string,
    before: string,
    request: SendRequest,
    mark: number,
  ) => {
    const newChat = { projectId, conversationId: null };
    const emptied = navigation.newChatEmptiedSince(projectId, mark);
    const typed = emptied ?? textIn(newChat, before);
    const followed = navigation.showCreatedConversation(projectId, conversationId, mark);
    if (request.instruction) return;
    composer.dropSent(request.attachments);
    const keptTyping = typed !== before && typed.trim() !== "";
    // The New chat press emptied the new chat already; what it holds now was typed after.
    if (emptied !== undefined) {
      if (keptTyping) intoCreatedConversation({ projectId, conversationId }, typed, followed);
      return;
    }
    const inNewChat = selection.isOpenScope(projectId, null);
    if (!keptTyping) {
      if (followed || inNewChat) composer.takeOut(before, selection.openScope());
      return emptyNewChatDraft(projectId);
    }
    if (inNewChat) return;
    if (intoCreatedConversation({ projectId, conversationId }, typed, followed)) return emptyNewChatDraft(projectId);
  };

  /**
   * Text typed in a new chat during its first send becomes the created
   * conversation's draft, unless the user typed there themselves (its
   * composer may still show the text of the scope left while its draft
   * loads, which the text put there now replaces); true when it went there.
   */
  const intoCreatedConversation = (created: DraftScope, typed: string, followed: boolean) => {
    if (!followed) {
      if ((persistence.draftWriter.latest(created) ?? "").trim() !== "") return false;
      if (selection.isOpenScope(created.projectId, created.conversationId)) composer.setPrompt(typed);
    }
    persistence.draftWriter.schedule(created, typed);
    return true;
  };

  /** The text answers an older task that waits for the user; the attachments are listed under it. */
  const replyToOlderTask = async (conversationId: string, taskId: string, text: string, request: SendRequest) => {
    const project = currentProject;
    const { attachments } = request;
    const before = composer.prompt;
    const scope = composer.draftScope;
    composer.setSending(true);
    try {
      const sent = await taskStream.replyToRunningTask(
        conversationId,
        taskId,
        replyWithAttachments(text, attachments),
        attachments,
      );
      if (!sent) return false;
      input.onSent();
      if (project && attachments.length > 0)
        void followUp(
          "attachment manifest",
          recordAttachmentManifest(attachments, {
            projectId: project.id,
            projectPath: project.path,
            conversationId,
            taskId,
            transport: "orchestrator-reply",
          }),
        );
      if (!request.instruction) afterSend(scope, before, attachments);
      return true;
    } finally {
      composer.setSending(false);
    }
  };

  /** Deletes a conversation that holds no message; true when it is gone. */
  const dropIfEmpty = async (projectId: string, conversationId: string) => {
    try {
      const page = await invokeCommand("conversation_list_message_page", { conversationId, limit: 1 });
      if (page.messages.length > 0) return false;
      await persistence.deleteConversation(projectId, conversationId);
      return true;
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to remove the conversation of a failed first message", error);
      return false;
    }
  };

  const startConversation = async (project: ProjectRecord, text: string, request: SendRequest) => {
    const before = composer.prompt;
    // The user may go elsewhere while the message goes out; the view and the composer are then theirs.
    const mark = navigation.viewMark();
    composer.setSending(true);
    try {
      const title = provisionalTitle(text, t("agent.desktop.newChat"), i18n.language);
      const requestedPath = request.workflowPath ?? undefined;
      const conversation = await invokeCommand("conversation_create", {
        projectId: project.id,
        title,
        ...(requestedPath ? { workflowSkillPath: requestedPath } : {}),
      });
      // The redraw skills make the project a redraw project; the native side stored that too.
      const sentPath = conversation.workflowSkillPath ?? requestedPath ?? null;
      const impliedType = workflow.impliedProjectType(sentPath);
      const typed = impliedType
        ? {
            ...project,
            projectType: project.projectType || impliedType,
            workflowSkillPath: project.workflowSkillPath || sentPath,
          }
        : project;
      if (impliedType) projects.updateProject(project.id, () => typed);
      // The new conversation shows under the type it works in, unless the user has gone elsewhere.
      if (navigation.viewMark() === mark) {
        typeChoice.pickType(typed, sentPath);
        typeChoice.setPendingWorkflowPath(null);
      }
      persistence.replaceProjectConversation(project.id, conversation, lists.includeArchived[project.id] ?? false);
      persistence.setConversationMessages((all) => ({ ...all, [conversation.id]: [] }));
      createdConversation.current = conversation.id;
      // The message is stored before the conversation opens, so opening it finds the message.
      try {
        const sentSkills = workflow.completeSkills(sentPath, request.skills);
        await chat.send(conversation.id, text, request.attachments, project.path, sentSkills, sentPath);
        void followUp("conversation reload", lists.reloadProject(project.id));
      } catch (error) {
        // The text stays in the new chat's composer, and the conversation made for it goes unless it holds a message.
        sendFailed(project.id, null, error);
        if (await dropIfEmpty(project.id, conversation.id)) return false;
        navigation.showCreatedConversation(project.id, conversation.id, mark);
        return false;
      }
      await afterFirstSend(project.id, conversation.id, before, request, mark);
      void generateTitle(project, conversation, text);
      return true;
    } catch (error) {
      toast.error(t("agent.desktop.conversationCreateFailed", { error: errorMessageOf(error) }));
      return false;
    } finally {
      composer.setSending(false);
    }
  };

  const emptyNewChatDraft = async (projectId: string) => {
    persistence.draftWriter.forget({ projectId, conversationId: null });
    await invokeCommand("conversation_save_draft", { projectId, conversationId: null, content: "" }).catch(
      () => undefined,
    );
  };

  /** Whether a send is under way: counted from its first step, before the page renders it. */
  const busy = () => input.opening || composer.sending || sendsUnderWay.current > 0;

  /**
   * An instruction pressed while a send goes out (or the conversation opens)
   * goes after it, into the conversation the view shows then; if the user
   * went elsewhere meanwhile it is not sent, and the user is told so.
   */
  const sendAfterSendUnderWay = async (request: SendRequest) => {
    const mark = navigation.viewMark();
    await new Promise<void>((resolve) => waitingInstructions.current.push(resolve));
    if (navigation.viewMark() !== mark) {
      toast.info(t("agent.desktop.instructionNotSentMoved"));
      return false;
    }
    return submitRef.current(request);
  };

  /** The send path every message to the agent takes, with its checks in order; true when the message went out. */
  const submit = async (request: SendRequest): Promise<boolean> => {
    const text = request.text.trim();
    if (!text) return false;
    if (request.instruction && busy()) return sendAfterSendUnderWay(request);
    // A redraw project waiting for its execution mode holds every send.
    if (input.holdsSending?.()) return false;
    // Every turn runs on a gateway model; without one the user can only ask for the list again.
    if (!choices.selectedModelId) {
      dialogs.setModelRequired(true);
      return false;
    }
    const conversationId = selection.selectedConversationId;
    const olderTask = conversationId ? taskStream.runningTasks[conversationId] : undefined;
    if (conversationId && olderTask && taskStream.taskStatuses[conversationId] === "waiting_user")
      return replyToOlderTask(conversationId, olderTask, text, request);
    // Slash commands are the user's: only the composer's text is read for them.
    const handled =
      !request.instruction &&
      runSlashCommand(text, {
        models: choices.modelOptions,
        projects: projects.listedProjects,
        conversationOpen: conversationId !== null,
        t,
        notify: { info: toast.info, success: toast.success, error: toast.error },
        selectModel: (model) => choices.selectModel(model.id),
        selectProject: (project) => void navigation.selectNewChatProject(project),
        clearComposer: composer.clearWithDraft,
      });
    if (handled) return false;
    if (!currentProject) {
      // Sent again once the new project is the current one, which is made with the chosen type.
      if (!request.instruction)
        dialogs.setCreatingProject(true, { skills: request.skills, type: typeChoice.selectedType });
      return false;
    }
    // The open conversation is still being attached (its queue and session are not known yet), or a send runs.
    if (busy()) return false;
    composer.setSendError(null);
    sendsUnderWay.current += 1;
    try {
      if (conversationId) return await sendIntoOpenConversation(conversationId, text, request);
      return await startConversation(currentProject, text, request);
    } finally {
      sendsUnderWay.current -= 1;
      input.onSent();
    }
  };
  const submitRef = useRef(submit);
  useEffect(() => {
    submitRef.current = submit;
  });
  // Instructions waiting for a send under way go once the page has rendered with none (they read the view then).
  useEffect(() => {
    if (busy()) return;
    for (const resolve of waitingInstructions.current.splice(0)) resolve();
  });

  /** Sends the composer's text with its attachments, as the send button does. */
  const send = async (skills: SkillOption[] = []) => {
    await submit({ text: composer.prompt, attachments, workflowPath, skills, instruction: false });
  };

  /** Sends an instruction of the page on `path` (else the conversation's workflow); true when it went out. */
  const sendInstruction = (text: string, path: string | null) =>
    submit({ text, attachments: [], workflowPath: path ?? workflowPath, skills: [], instruction: true });

  const sendRef = useRef(send);
  useEffect(() => {
    sendRef.current = send;
  });
  const { waitingSend, creatingProject, takeWaitingSend } = dialogs;
  useEffect(() => {
    if (!waitingSend || creatingProject || !currentProject) return;
    const waiting = takeWaitingSend();
    if (waiting) void sendRef.current(waiting.skills);
  }, [waitingSend, creatingProject, currentProject, takeWaitingSend]);

  return { send, sendInstruction, createdConversation };
}
