import type { MutableRefObject } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, invokeCommand, type ProjectRecord } from "../bridge";
import type { PromptInlineHint } from "../chat/composer/composerText";
import { isAssetEditOpening, THINKING_GUIDES } from "../drama/dramaFiles";
import type { AgentGuide } from "../drama/handlers";
import { useDramaWorkspace, type DramaAgentActions } from "../drama/useDramaWorkspace";
import { dramaWorkspaceKey as key } from "../locales";
import { useStableCallback } from "../shared/useStableCallback";
import type { ProjectIndexState } from "../workspace/useProjectWorkspace";
import { DRAMA_SKILL_PATH } from "./projectClassification";
import { REDRAW_SKILL_PATH } from "./projectTypes";
import type { DesktopCore } from "./state/desktopCore";
import type { DesktopNavigation } from "./state/useDesktopNavigation";

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface DramaDeskInput {
  project: ProjectRecord | null;
  workflow: "drama" | "redraw" | null;
  workspace: ProjectIndexState;
  memberRegion: "CN" | "EN" | null;
  navigation: DesktopNavigation;
  /** Sends an instruction of the page on a workflow path, leaving the composer alone; true when it went out. */
  sendInstruction(text: string, workflowPath: string): Promise<boolean>;
  /** The workflow path the page determined for the current project and conversation. */
  workflowPath: string | null;
  /** The send gate: true when nothing may go to the agent now (the user has been told why). */
  holdsSending?(): boolean;
  selectedModelId: string | null;
  /** Whether a send or an agent turn keeps the conversation busy. */
  conversationBusy(conversationId: string | null): boolean;
  createdConversation: MutableRefObject<string | null>;
  openCanvas(): void;
}

/**
 * The desktop's side of a drama project: the drama workspace, joined to the
 * composer and the conversations for what its panel and canvases ask of the
 * agent (an instruction offered in the composer or sent, a guide's message).
 */
export function useDramaDesk(core: DesktopCore, input: DramaDeskInput) {
  const agent = useDramaAgentActions(core, input);
  return useDramaWorkspace({
    project: input.project,
    workflow: input.workflow,
    workspace: input.workspace,
    memberRegion: input.memberRegion,
    takeJustCreated: input.navigation.takeJustCreated,
    agent,
    openCanvas: input.openCanvas,
  });
}

function useDramaAgentActions(core: DesktopCore, input: DramaDeskInput): DramaAgentActions {
  const { t } = useTranslation();
  const { persistence, selection, typeChoice, composer, dialogs } = core;
  const { project, workflow, navigation } = input;

  /**
   * Offers a text in the composer of the open conversation or the project's
   * new chat (with an optional ghost hint after it): the user's own text
   * there stays that scope's draft, else the text is.
   */
  const putInComposer = (
    projectIdForDraft: string,
    conversationId: string | null,
    text: string,
    hint: PromptInlineHint | null = null,
  ) => composer.offer(text, hint, { projectId: projectIdForDraft, conversationId });

  /** Makes the project the composer's; a new chat is set to the workflow's type. */
  const takeProject = (current: ProjectRecord, workflowPath: string) => {
    selection.setProject(current.id);
    if (selection.selectedConversationId === null) {
      typeChoice.pickType(current, workflowPath);
      typeChoice.setPendingWorkflowPath(workflowPath);
    }
  };

  const onRequestAgentInstruction = useStableCallback((text: string) => {
    const trimmed = text.trim();
    if (!project || !trimmed) return;
    takeProject(project, workflow === "redraw" ? REDRAW_SKILL_PATH : DRAMA_SKILL_PATH);
    // An asset change the user is meant to finish: a hint after the opening says what to write.
    const hint = isAssetEditOpening(trimmed)
      ? { prefix: trimmed, hint: t(key("actionAiModifyAssetDefinitionInlineHint")) }
      : null;
    putInComposer(project.id, selection.selectedConversationId, trimmed, hint);
  });

  const onSubmitAgentInstruction = useStableCallback(async (text: string) => {
    const trimmed = text.trim();
    if (!project || !trimmed) return false;
    if (!input.selectedModelId) {
      dialogs.setModelRequired(true);
      return false;
    }
    // Held back: the instruction waits in the composer, as a typed message would.
    if (input.holdsSending?.()) {
      onRequestAgentInstruction(trimmed);
      return false;
    }
    const path = workflow === "redraw" ? REDRAW_SKILL_PATH : (input.workflowPath ?? DRAMA_SKILL_PATH);
    takeProject(project, path);
    composer.setSendError(null);
    return input.sendInstruction(trimmed, path);
  });

  const onGuideAgentAction = useStableCallback(async (guide: AgentGuide) => {
    if (!project) return;
    const draft = guide.composerDraft.trim();
    let target = selection.selectedConversationId ?? input.createdConversation.current;
    if (selection.selectedConversationId === null) target = null;
    const toComposer = (conversationId: string | null, withHint: boolean) => {
      if (conversationId) void navigation.openConversationById(project.id, conversationId, true);
      else takeProject(project, DRAMA_SKILL_PATH);
      if (withHint) putInComposer(project.id, conversationId, "", { prefix: "", hint: draft });
      else if (draft) putInComposer(project.id, conversationId, draft);
    };
    if (guide.metadata.composerOnly) {
      if (!draft) return;
      composer.setSendError(null);
      toComposer(target, guide.metadata.composerInlineHint === true);
      return;
    }
    if (input.conversationBusy(target)) {
      toComposer(target, false);
      return;
    }
    const message = guide.message.trim();
    if (!message) return;
    let temporaryId: string | null = null;
    let conversationId = target;
    const mark = navigation.viewMark();
    try {
      if (!conversationId) {
        const conversation = await invokeCommand("conversation_create", {
          projectId: project.id,
          title: guide.conversationTitle?.trim() || t("agent.desktop.newChat"),
          workflowSkillPath: DRAMA_SKILL_PATH,
        });
        persistence.replaceProjectConversation(project.id, conversation, false);
        persistence.setConversationMessages((all) => ({ ...all, [conversation.id]: [] }));
        typeChoice.setPendingWorkflowPath(null);
        conversationId = conversation.id;
      }
      navigation.showCreatedConversation(project.id, conversationId, mark);
      const openId = conversationId;
      if (THINKING_GUIDES.has(guide.metadata.guide)) {
        const id = `queued-${crypto.randomUUID()}`;
        temporaryId = id;
        const thinking = {
          id,
          conversationId: openId,
          role: "assistant",
          content: "",
          metadataJson: JSON.stringify({ source: "drama-workbench", guideThinking: true }),
          createdAt: new Date().toISOString(),
        };
        persistence.setConversationMessages((all) => ({ ...all, [openId]: [...(all[openId] ?? []), thinking] }));
        await pause(700);
      }
      const stored = await invokeCommand("conversation_append_message", {
        conversationId: openId,
        role: "assistant",
        content: message,
        metadataJson: JSON.stringify({ source: "drama-workbench", ...guide.metadata }),
      });
      persistence.setConversationMessages((all) => {
        const list = all[openId] ?? [];
        const replaced = list.some((m) => m.id === temporaryId);
        return {
          ...all,
          [openId]: replaced ? list.map((m) => (m.id === temporaryId ? stored : m)) : [...list, stored],
        };
      });
      if (guide.metadata.guide !== "video-generation" && draft) putInComposer(project.id, openId, draft);
    } catch (error) {
      if (temporaryId && conversationId) {
        const openId = conversationId;
        persistence.setConversationMessages((all) => ({
          ...all,
          [openId]: (all[openId] ?? []).filter((m) => m.id !== temporaryId),
        }));
      }
      const text = t("agent.desktop.messageSendFailed", { error: errorMessageOf(error) });
      composer.setSendError({ projectId: project.id, conversationId, error: errorMessageOf(error) });
      toast.error(text);
      console.error("[AgentDesktopPage] Failed to guide drama agent action", error);
    }
  });

  return { onRequestAgentInstruction, onSubmitAgentInstruction, onGuideAgentAction };
}
