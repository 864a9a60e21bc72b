import { useEffect, useRef, useState, type MutableRefObject } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, invokeCommand, type JsonValue, type ProjectRecord } from "../../bridge";
import type {
  AgentGuide,
  CanvasActionResult,
  CanvasFocus,
  CanvasFocusRequest,
  DramaWorkspaceData,
  DramaWorkspaceHandlers,
} from "../../drama/handlers";
import type { PromptInlineHint } from "../../chat/composer/composerText";
import type { DramaProjectConfig, DramaSetting } from "../../drama/model/projectConfig";
import { saveDramaProjectConfig } from "../../drama/projectConfigText";
import { shownError } from "../../shared/lib/nativeRefusals";
import { changedRefusal, deletedRefusal, type SaveOutcome, type SaveRefusal } from "../../shared/lib/unsavedEdits";
import { projectFiles, type GuardedWriteResult } from "../../shared/lib/textFile";
import { useStableCallback } from "../../shared/useStableCallback";
import { DRAMA_SKILL_PATH, holdsDramaFiles } from "../projectClassification";
import { REDRAW_SKILL_PATH } from "../projectTypes";
import type { ProjectIndexState } from "../../workspace/useProjectWorkspace";
import type { DesktopCore } from "../state/desktopCore";
import type { DesktopNavigation } from "../state/useDesktopNavigation";
import { PROJECT_DOCUMENT } from "../../canvas/documentKeys";
import { isAssetEditOpening, THINKING_GUIDES } from "../../drama/dramaFiles";
import { useDramaDocuments } from "../../drama/useDramaDocuments";
import { dramaWorkspaceKey as key } from "../../locales";
import { readProjectDocument } from "../../shared/lib/projectText";

type Changed = readonly DramaSetting[];

const pause = (ms: number) => new Promise((resolve) => setTimeout(resolve, ms));

interface DramaWorkspaceInput {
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
 * The desktop's side of a drama project: it prepares the project's folder
 * once, keeps the documents the drama panel and canvases show, and carries
 * out what they ask (saving settings, canvas actions, messages to the agent).
 */
export function useDramaWorkspace(core: DesktopCore, input: DramaWorkspaceInput) {
  const { t } = useTranslation();
  const { persistence, selection, typeChoice, composer, dialogs } = core;
  const { project, workflow, workspace, navigation } = input;
  const projectId = project?.id ?? null;
  const isDrama = workflow === "drama";
  const documents = useDramaDocuments(projectId, isDrama, workspace.index);
  const [resetting, setResetting] = useState(false);
  const [canvasFocus, setCanvasFocus] = useState<CanvasFocus | null>(null);

  // The folder is prepared once per project in this page's life, while it has none of the drama files.
  const [preparedIds, setPreparedIds] = useState<ReadonlySet<string>>(() => new Set());
  const preparing = useRef(new Set<string>());
  const index = workspace.index;
  const reloadIndex = useStableCallback(() => void workspace.reload());
  const { takeJustCreated } = navigation;
  // The set-up's failure last told for the selected project: each answer of the
  // index tries the set-up again, and the same failure again is not told twice.
  const toldFailure = useRef<string | null>(null);
  useEffect(() => {
    toldFailure.current = null;
  }, [projectId]);
  // Each answer of the folder's index is a new trigger, so a pass that was skipped or failed is tried again.
  useEffect(() => {
    if (!isDrama || !project || (index !== null && holdsDramaFiles(index.map((e) => e.path)))) return;
    // A project the create dialog has just made is passed over by this one check.
    if (takeJustCreated(project.id)) return;
    // Never before the folder's files are known: they may hold the workspace already.
    if (index === null || preparedIds.has(project.id) || preparing.current.has(project.id)) return;
    preparing.current.add(project.id);
    invokeCommand("project_ensure_drama_workspace", { projectId: project.id, projectName: project.name })
      .then(() => {
        setPreparedIds((ids) => new Set(ids).add(project.id));
        reloadIndex();
      })
      .catch((error) => {
        const failure = `${project.id}\n${errorMessageOf(error)}`;
        if (toldFailure.current === failure) return;
        toldFailure.current = failure;
        console.error("[AgentDesktopPage] Failed to ensure drama workspace", error);
        toast.error(t(key("scaffoldFailed"), { error: shownError(error, t) }));
      })
      .finally(() => preparing.current.delete(project.id));
  }, [isDrama, project, index, preparedIds, takeJustCreated, reloadIndex, t]);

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

  const reloadAfterWrite = () => void workspace.reload();

  const onSaveProjectConfig = useStableCallback(
    async (config: DramaProjectConfig, changed?: Changed): Promise<SaveOutcome> => {
      if (!project) return (tr) => tr(key("configSaveFailed"), { error: "" });
      try {
        const result = await saveDramaProjectConfig(
          projectFiles(project.id),
          PROJECT_DOCUMENT,
          documents.configFile,
          config,
          project.name,
          changed,
        );
        // Text that is not a JSON object is the user's to mend: saving over it would lose it.
        if (result.kind === "invalid")
          throw new Error(t(key("configNotJson"), { path: PROJECT_DOCUMENT, error: result.error }));
        if (result.kind === "changed") return keepChangedDocument(result);
        documents.setConfigFile(result.file);
        reloadAfterWrite();
        toast.success(t(key("configSaved")));
        return true;
      } catch (error) {
        console.error("[AgentDesktopPage] Failed to save drama project config", error);
        toast.error(t(key("configSaveFailed"), { error: shownError(error, t) }));
        return (tr) => tr(key("configSaveFailed"), { error: shownError(error, tr) });
      }
    },
  );

  /**
   * The document changed since the page read it: nothing is written, and the
   * page reads the new version, which the settings form offers against the
   * user's edit (write over it, or take it); a save again goes over it, or
   * makes the deleted document again.
   */
  const keepChangedDocument = (changed: GuardedWriteResult & { kind: "changed" }): SaveRefusal => {
    if (changed.current) documents.setConfigFile(changed.current);
    reloadAfterWrite();
    return changed.current ? changedRefusal(PROJECT_DOCUMENT) : deletedRefusal(PROJECT_DOCUMENT);
  };

  const onResetWorkbench = useStableCallback(async () => {
    if (!project) return;
    setResetting(true);
    try {
      const answer = (await invokeCommand("project_reset_drama_workbench", { projectId: project.id })) as {
        workbenchPath?: string;
        backupPath?: string;
      };
      if (answer.workbenchPath) {
        const file = await readProjectDocument(project.id, answer.workbenchPath);
        documents.setWorkbenchFile(file);
      }
      reloadAfterWrite();
      if (answer.backupPath) toast.success(t(key("resetWorkbenchDone"), { path: answer.backupPath }));
      else toast.success(t(key("resetWorkbenchDoneNoBackup")));
    } catch (error) {
      console.error("[AgentDesktopPage] Failed to reset drama workbench", error);
      toast.error(t(key("resetWorkbenchFailed"), { error: shownError(error, t) }));
    } finally {
      setResetting(false);
    }
  });

  const runCanvasAction = async (kind: "drama" | "redraw", action: string, payload: unknown) => {
    if (!project) throw new Error(t("agent.desktop.canvasActionProjectRequired"));
    const command = kind === "drama" ? "project_run_drama_canvas_action" : "project_run_redraw_canvas_action";
    const result = (await invokeCommand(command, {
      projectId: project.id,
      action,
      payload: payload as JsonValue,
    })) as CanvasActionResult;
    if (!result?.ok) {
      const errors = (result?.errors ?? []).filter((e) => typeof e === "string" && e !== "");
      throw new Error(errors.length > 0 ? errors.join("\n") : t(`agent.desktop.${kind}CanvasActionFailed`));
    }
    reloadAfterWrite();
    return result;
  };

  const onGenerateNarratorVoice = useStableCallback(async (prompt: string) => {
    try {
      const result = await runCanvasAction("drama", "generate-narrator-voice", {
        prompt,
        confirmedVoiceSource: "independent",
        memberRegion: input.memberRegion,
      });
      toast.success(t(key("narratorVoiceGenerateSuccess")));
      return result;
    } catch (error) {
      toast.error(t(key("narratorVoiceGenerateFailed"), { error: shownError(error, t) }));
      throw error;
    }
  });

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

  const focus = (next: CanvasFocusRequest) =>
    setCanvasFocus((previous) => ({ ...next, requestKey: (previous?.requestKey ?? 0) + 1 }));

  const handlers: DramaWorkspaceHandlers = {
    onSaveProjectConfig,
    onResetWorkbench,
    onGenerateNarratorVoice,
    onRunDramaCanvasAction: ({ action, payload }) => runCanvasAction("drama", action, payload),
    onRunRedrawCanvasAction: ({ action, payload }) => runCanvasAction("redraw", action, payload),
    onRequestAgentInstruction,
    onSubmitAgentInstruction,
    onGuideAgentAction,
    onOpenAssetsCanvas: () => {
      focus({ option: "assets" });
      input.openCanvas();
    },
    onOpenCanvasAsset: (asset) => {
      focus({ option: "asset", asset });
      input.openCanvas();
    },
    onOpenCanvasEpisode: ({ episodeNumber, groupId }) => {
      focus({ option: "episode", episodeNumber, groupId: groupId ?? null });
      input.openCanvas();
    },
    onOpenTargetAssetsCanvas: () => {
      focus({ option: "assets" });
      input.openCanvas();
    },
  };

  const data: DramaWorkspaceData = {
    projectConfig: documents.projectConfig,
    pathContract: documents.pathContract,
    projectConfigPath: documents.configFile?.path ?? null,
    projectConfigVersion: documents.configFile ? (documents.configFile.version ?? documents.configFile.content) : null,
    workbenchDefinitionFile: documents.workbenchFile,
    semanticFiles: documents.semanticFiles,
    projectConfigRefused: documents.configRefused,
    refusedDocuments: documents.refusedDocuments,
    memberRegion: input.memberRegion,
    isResettingWorkbench: resetting,
  };
  return {
    handlers,
    data,
    canvasFocus,
    /** Whether this page prepared the project's drama workspace. */
    preparedHere: (id: string | null) => id !== null && preparedIds.has(id),
  };
}
