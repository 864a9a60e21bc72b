import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { toast } from "sonner";
import { errorMessageOf, invokeCommand, type JsonValue, type ProjectRecord, type WorkspaceEntry } from "../bridge";
import type {
  CanvasActionResult,
  CanvasFocus,
  CanvasFocusRequest,
  DramaWorkspaceData,
  DramaWorkspaceHandlers,
} from "./handlers";
import type { DramaProjectConfig, DramaSetting } from "./model/projectConfig";
import { saveDramaProjectConfig } from "./projectConfigText";
import { shownError } from "../shared/lib/nativeRefusals";
import { changedRefusal, deletedRefusal, type SaveOutcome, type SaveRefusal } from "../shared/lib/unsavedEdits";
import { projectFiles, type GuardedWriteResult } from "../shared/lib/textFile";
import { useStableCallback } from "../shared/useStableCallback";
import { PROJECT_DOCUMENT } from "../canvas/documentKeys";
import { holdsDramaFiles } from "./dramaFiles";
import { useDramaDocuments } from "./useDramaDocuments";
import { dramaWorkspaceKey as key } from "../locales";
import { readProjectDocument } from "../shared/lib/projectText";

type Changed = readonly DramaSetting[];

/** What the drama panel and canvases ask of the agent; the page that holds the composer carries it out. */
export type DramaAgentActions = Pick<
  DramaWorkspaceHandlers,
  "onRequestAgentInstruction" | "onSubmitAgentInstruction" | "onGuideAgentAction"
>;

interface DramaWorkspaceInput {
  project: ProjectRecord | null;
  workflow: "drama" | "redraw" | null;
  workspace: { index: WorkspaceEntry[] | null; reload(): void };
  memberRegion: "CN" | "EN" | null;
  /** A project the create dialog has just made, which is passed over once by the folder's set-up. */
  takeJustCreated(projectId: string): boolean;
  agent: DramaAgentActions;
  openCanvas(): void;
}

/**
 * A drama project's workspace: it prepares the project's folder once, keeps
 * the documents the drama panel and canvases show, and carries out what they
 * ask (saving settings, resetting the workbench, canvas actions); what they
 * ask of the agent goes to `agent`.
 */
export function useDramaWorkspace(input: DramaWorkspaceInput) {
  const { t } = useTranslation();
  const { project, workspace } = input;
  const projectId = project?.id ?? null;
  const isDrama = input.workflow === "drama";
  const documents = useDramaDocuments(projectId, isDrama, workspace.index);
  const [resetting, setResetting] = useState(false);
  const [canvasFocus, setCanvasFocus] = useState<CanvasFocus | null>(null);

  // The folder is prepared once per project in this page's life, while it has none of the drama files.
  const [preparedIds, setPreparedIds] = useState<ReadonlySet<string>>(() => new Set());
  const preparing = useRef(new Set<string>());
  const index = workspace.index;
  const reloadIndex = useStableCallback(() => void workspace.reload());
  const { takeJustCreated } = input;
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

  const focus = (next: CanvasFocusRequest) =>
    setCanvasFocus((previous) => ({ ...next, requestKey: (previous?.requestKey ?? 0) + 1 }));

  const handlers: DramaWorkspaceHandlers = {
    onSaveProjectConfig,
    onResetWorkbench,
    onGenerateNarratorVoice,
    onRunDramaCanvasAction: ({ action, payload }) => runCanvasAction("drama", action, payload),
    onRunRedrawCanvasAction: ({ action, payload }) => runCanvasAction("redraw", action, payload),
    ...input.agent,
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
