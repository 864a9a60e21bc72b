import {
  Box,
  Clapperboard,
  Film,
  FileText,
  Images,
  Layers,
  Loader2,
  Merge,
  RefreshCw,
  RotateCcw,
  Sparkles,
} from "lucide-react";
import { useMemo, useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { ProjectRecord, WorkspaceEntry, WorkspaceFilePreview } from "../../bridge";
import { DragRegion } from "../../shared/ui/DragRegion";
import { InspectorSplit, type InspectorSlot } from "../../shared/ui/InspectorSplit";
import type { DramaWorkspaceData, DramaWorkspaceHandlers } from "../handlers";
import { isDramaConfigComplete } from "../model/projectConfig";
import { dramaStages } from "../model/stageStrip";
import { readWorkbenchDefinition, resolveWorkbenchSections } from "../model/workbench";
import { ArtifactsSection, CustomSection, type ConversationArtifactItem } from "../sections/ArtifactsSection";
import { AssetsSection } from "../sections/AssetsSection";
import { CoverSection, MergeSection, SupplementSection } from "../sections/FinishingSections";
import { ScriptsSection } from "../sections/ScriptsSection";
import { SectionFrame, WorkbenchActionBar } from "../sections/SectionFrame";
import type { SectionContext } from "../sections/sectionContext";
import { StoryboardsSection } from "../sections/StoryboardsSection";
import { VideoGroupsSection } from "../sections/VideoGroupsSection";
import { sectionActions } from "../sections/workbenchActions";
import { NarratorVoiceEditor, NarratorVoiceSourceDialog, type NarratorSourceChoice } from "./NarratorVoice";
import { buildDramaPanelModel } from "./panelModel";
import { ProjectSettingsBlock } from "./ProjectSettingsBlock";
import {
  changedSettings,
  draftDiffers,
  rebaseSettings,
  sameSettings,
  styleListIsCurrent,
  withNarratorDefault,
} from "./settingsDraft";
import { StageStrip } from "./StageStrip";
import { VisualStyleGalleryDialog } from "./VisualStyleGalleryDialog";
import { dramaWorkspaceKey as k } from "../../locales";
import { Tooltip } from "../../shared/ui/Tooltip";
import { FileChangedQuestion } from "../../shared/ui/FileChangedQuestion";
import { useHeldEdit } from "../../shared/lib/useHeldEdit";
import { RefusedDocuments } from "../../shared/ui/RefusedDocuments";

const GALLERY_PAGE = "mirevak-output/drama-gen/visual-style-gallery/visual-style-gallery.html";
const GALLERY_STYLES = "mirevak-output/drama-gen/visual-style-gallery/styles.json";

const isJsonDocument = (path: string) => /\.json$/i.test(path.split(/[?#]/)[0]);

const stageSection: Record<string, string> = {
  script: "scripts",
  assets: "assets",
  storyboard: "storyboards",
  groups: "videoGroups",
  clips: "videoGroups",
  supplement: "supplement",
  merge: "merge",
  cover: "cover",
};

const sectionIcons: Record<string, ReactNode> = {
  scripts: <FileText className="size-4" />,
  assets: <Box className="size-4" />,
  storyboards: <Layers className="size-4" />,
  videoGroups: <Film className="size-4" />,
  supplement: <Clapperboard className="size-4" />,
  merge: <Merge className="size-4" />,
  cover: <Images className="size-4" />,
  artifacts: <Sparkles className="size-4" />,
};

export interface DramaWorkspacePanelProps extends DramaWorkspaceData, Partial<DramaWorkspaceHandlers> {
  project: ProjectRecord;
  titleBarActions?: ReactNode;
  uiLanguage: string | null;
  workspaceIndex: WorkspaceEntry[] | null;
  workspaceIndexLoading: boolean;
  workspaceIndexError: string | null;
  artifacts?: ConversationArtifactItem[];
  onOpenArtifact?(artifact: ConversationArtifactItem): void;
  onOpenWorkspacePath(path: string): void;
  onOpenEntry(entry: WorkspaceEntry): void;
  onLoadWorkspaceFilePath(path: string): Promise<WorkspaceFilePreview | null>;
  onRefreshIndex(): void;
  /** The desktop's open file: a JSON document takes the panel below the title bar, others show at its bottom. */
  inspector?: InspectorSlot | null;
}

/**
 * The drama project's production dashboard beside the chat: its settings,
 * the stages with their progress, and one section per production step with
 * the buttons that hand the next step to the agent.
 */
export function DramaWorkspacePanel(props: DramaWorkspacePanelProps) {
  const { t } = useTranslation();
  const { project, projectConfig, workspaceIndex } = props;
  const inspector = props.inspector ?? null;
  const index = useMemo(() => workspaceIndex ?? [], [workspaceIndex]);

  // The settings as typed live in the page's store, keyed by the project: a
  // panel that closes keeps them, and every way out asks about them.
  const loadedConfig = useMemo(() => withNarratorDefault(projectConfig), [projectConfig]);
  const settings = useHeldEdit({
    thing: "projectSettings",
    projectId: project.id,
    key: `projectSettings\n${project.id}`,
    loaded: loadedConfig,
    version: props.projectConfigVersion,
    same: sameSettings,
    rebase: rebaseSettings,
    label: (tr) => props.projectConfigPath ?? tr(k("config")),
    // Only what the user changed goes over the file: the agent's values of the rest stay.
    save: async (config, base) => {
      if (!props.onSaveProjectConfig) return { why: (tr) => tr(k("configSaveFailed"), { error: "" }) };
      const outcome = await props.onSaveProjectConfig(config, changedSettings(base, config));
      return outcome === true ? true : { why: outcome };
    },
  });
  const draft = settings.value;
  const setDraft = settings.set;
  // Settings left with an unsaved edit open again with the form shown.
  const [expanded, setExpanded] = useState(settings.dirty);
  const [narratorSubmitting, setNarratorSubmitting] = useState(false);
  const [binding, setBinding] = useState(false);
  const [sourceDialog, setSourceDialog] = useState(false);
  const [independentEditor, setIndependentEditor] = useState(false);
  const [gallery, setGallery] = useState<{ open: boolean; html: string | null; loading: boolean; failed: boolean }>({
    open: false,
    html: null,
    loading: false,
    failed: false,
  });
  const [shownProject, setShownProject] = useState(project.id);
  if (shownProject !== project.id) {
    setShownProject(project.id);
    setGallery({ open: false, html: null, loading: false, failed: false });
    setSourceDialog(false);
    setIndependentEditor(false);
  }

  const panel = useMemo(
    () => buildDramaPanelModel(index, props.semanticFiles, props.pathContract),
    [index, props.semanticFiles, props.pathContract],
  );
  const actions = useMemo(() => sectionActions(panel, t), [panel, t]);
  const stages = useMemo(
    () =>
      dramaStages(
        props.projectConfigRefused ? "unreadable" : isDramaConfigComplete(projectConfig) ? "ready" : "missing",
        panel.model,
        t,
      ),
    [props.projectConfigRefused, projectConfig, panel.model, t],
  );
  const definition = useMemo(
    () => readWorkbenchDefinition(props.workbenchDefinitionFile),
    [props.workbenchDefinitionFile],
  );
  const sections = useMemo(() => resolveWorkbenchSections(definition, index, t), [definition, index, t]);

  const scrollRegion = useRef<HTMLDivElement>(null);
  const settingsRef = useRef<HTMLDivElement>(null);
  const scrollTo = (element: HTMLElement | null) => {
    const region = scrollRegion.current;
    if (!region) return;
    if (!element || !region.contains(element)) return region.scrollTo({ top: 0, behavior: "smooth" });
    const margin = parseFloat(getComputedStyle(element).scrollMarginTop) || 0;
    const top = element.getBoundingClientRect().top - region.getBoundingClientRect().top + region.scrollTop - margin;
    region.scrollTo({ top, behavior: "smooth" });
  };
  const jump = (stageId: string) => {
    if (stageId === "config") {
      setExpanded(true);
      return scrollTo(settingsRef.current);
    }
    scrollTo(
      scrollRegion.current?.querySelector<HTMLElement>(
        `[data-drama-workbench-section-id="${stageSection[stageId]}"]`,
      ) ?? null,
    );
  };

  const saving = settings.saving;
  const save = () => void settings.save();
  // The file was rewritten under the edit (the agent, another program): the
  // edit stays, and the user says whether it goes over the new file.
  const changedQuestion = (
    <FileChangedQuestion
      isOpen={settings.changed !== null}
      deleted={settings.deleted}
      path={props.projectConfigPath ?? t(k("config"))}
      disabled={saving}
      onOverwrite={save}
      onReload={settings.discard}
      onKeepEditing={settings.keepOverChanged}
    />
  );

  // Narrator voice: the settings are saved first, so the script reads the sentence the user sees.
  const narratorVoice = panel.documents.narratorVoices[0] ?? null;
  const generateNarrator = async () => {
    const prompt = draft.narratorVoicePrompt.trim();
    if (!prompt || narratorSubmitting || !props.onSaveProjectConfig || !props.onGenerateNarratorVoice) return;
    setNarratorSubmitting(true);
    try {
      const next = { ...draft, narrativeMode: "commentary" as const, narratorVoicePrompt: prompt };
      // Held first: a save refused because the file changed keeps it, and the form asks.
      setDraft(next);
      const changed = new Set([
        ...changedSettings(settings.base, next),
        "narrativeMode",
        "narratorVoicePrompt",
      ] as const);
      if ((await props.onSaveProjectConfig(next, [...changed])) !== true) return;
      // The file now holds the whole draft.
      settings.discard();
      await props.onGenerateNarratorVoice(prompt);
    } catch (error) {
      console.error("[DramaWorkspacePanel] Failed to generate narrator voice", error);
    } finally {
      setNarratorSubmitting(false);
    }
  };
  const confirmSource = async (choice: NarratorSourceChoice) => {
    if (choice.kind === "independent") {
      setSourceDialog(false);
      setIndependentEditor(true);
      return;
    }
    if (binding || !props.onRunDramaCanvasAction) return;
    setBinding(true);
    try {
      await props.onRunDramaCanvasAction({
        action: "bind-narrator-character-voice",
        payload: {
          sourceCharacter: choice.characterName,
          ...(props.memberRegion ? { memberRegion: props.memberRegion } : {}),
        },
      });
      setSourceDialog(false);
      setIndependentEditor(false);
    } catch (error) {
      console.error("[DramaWorkspacePanel] Failed to switch narrator voice source", error);
    } finally {
      setBinding(false);
    }
  };
  const uploadNarrator = () => {
    const roleName = props.memberRegion === "EN" ? "NARRATOR" : "旁白";
    const message = t(k("uploadNarratorVoiceGuide"), { roleName });
    if (props.onGuideAgentAction)
      void props.onGuideAgentAction({
        message,
        composerDraft: t(k("uploadNarratorVoiceDraft"), { roleName }),
        conversationTitle: t(k("uploadNarratorVoiceConversationTitle")),
        metadata: { guide: "narrator-voice-upload", roleName },
      });
    else props.onRequestAgentInstruction?.(message);
  };

  const askForGallery = () => {
    const text = t(k("requestVisualStyleGalleryInstruction"));
    if (props.onSubmitAgentInstruction) void props.onSubmitAgentInstruction(text);
    else props.onRequestAgentInstruction?.(text);
  };
  const openGallery = async () => {
    const page =
      index.find((e) => e.path === GALLERY_PAGE) ??
      index.find(
        (e) =>
          e.path.endsWith("/visual-style-gallery.html") &&
          !e.path.startsWith("自由生成/") &&
          !e.path.startsWith("assets/free_generation/"),
      );
    if (!page) return askForGallery();
    const styles = await props.onLoadWorkspaceFilePath(GALLERY_STYLES).catch(() => null);
    if (!styleListIsCurrent(styles?.content ?? null, props.memberRegion, props.uiLanguage)) return askForGallery();
    setGallery({ open: true, html: null, loading: true, failed: false });
    const file = await props.onLoadWorkspaceFilePath(page.path).catch(() => null);
    setGallery((g) => (g.open ? { open: true, html: file?.content ?? null, loading: false, failed: !file } : g));
  };

  const ctx: SectionContext = {
    panel,
    actions,
    projectPath: project.path,
    indexLoading: props.workspaceIndexLoading,
    onOpenWorkspacePath: props.onOpenWorkspacePath,
    onOpenEntry: props.onOpenEntry,
    onOpenAssetsCanvas: props.onOpenAssetsCanvas,
    onOpenCanvasAsset: props.onOpenCanvasAsset,
    onOpenCanvasEpisode: props.onOpenCanvasEpisode,
    onGuideAgentAction: props.onGuideAgentAction ? (g) => void props.onGuideAgentAction?.(g) : undefined,
    onRequestAgentInstruction: props.onRequestAgentInstruction,
  };
  const callbacks = {
    onGuideAgentAction: ctx.onGuideAgentAction,
    onRequestAgentInstruction: ctx.onRequestAgentInstruction,
  };

  const bodyOf = (id: string): { body: ReactNode; count?: number } => {
    switch (id) {
      case "scripts":
        return {
          body: <ScriptsSection ctx={ctx} />,
          count: panel.model.sourceScripts.length + panel.model.scriptParts.length,
        };
      case "assets":
        return {
          body: (
            <>
              <WorkbenchActionBar actions={actions.assets} callbacks={callbacks} />
              <AssetsSection
                ctx={ctx}
                narratorVoice={
                  projectConfig.narrativeMode === "commentary" ? (
                    <NarratorVoiceEditor
                      voice={narratorVoice}
                      prompt={draft.narratorVoicePrompt}
                      onPromptChange={(p) => setDraft({ ...draft, narratorVoicePrompt: p })}
                      projectPath={project.path}
                      submitting={narratorSubmitting}
                      independentEditor={independentEditor}
                      onSwitchSource={() => setSourceDialog(true)}
                      onUpload={uploadNarrator}
                      onGenerate={() => void generateNarrator()}
                      onOpenPath={props.onOpenWorkspacePath}
                    />
                  ) : null
                }
              />
            </>
          ),
          count: panel.documents.assetDefinitions.length,
        };
      case "storyboards":
        return {
          body: (
            <>
              <WorkbenchActionBar actions={actions.storyboards} callbacks={callbacks} />
              <StoryboardsSection ctx={ctx} />
            </>
          ),
          count: panel.model.storyboardParts.length,
        };
      case "videoGroups":
        return {
          body: (
            <>
              <WorkbenchActionBar actions={actions.videoGroups} callbacks={callbacks} />
              <VideoGroupsSection ctx={ctx} />
            </>
          ),
          count: panel.model.videoClipSummaries.length,
        };
      case "supplement":
        return { body: <SupplementSection ctx={ctx} />, count: panel.model.supplements.length };
      case "merge":
        return { body: <MergeSection ctx={ctx} />, count: panel.model.mergedVideos.length };
      case "cover":
        return { body: <CoverSection ctx={ctx} />, count: panel.model.covers.length };
      case "artifacts":
        return {
          body: (
            <ArtifactsSection
              ctx={ctx}
              conversationArtifacts={props.artifacts ?? []}
              onOpenArtifact={props.onOpenArtifact}
            />
          ),
          count: panel.documents.projectArtifacts.length + (props.artifacts?.length ?? 0),
        };
      default:
        return { body: null };
    }
  };

  const configLoading = props.workspaceIndexLoading && props.workspaceIndex === null;
  return (
    <div className="flex h-full min-h-0 flex-col" aria-label={t(k("panel"))} data-testid="drama-workspace-panel">
      <DragRegion className="flex h-11 shrink-0 items-center gap-2 px-3" data-testid="right-panel-title-bar">
        <h2 className="min-w-0 flex-1 truncate font-medium">{definition?.title || t(k("title"))}</h2>
        <Tooltip label={t(k("refresh"))}>
          <button
            type="button"
            aria-label={t(k("refresh"))}
            disabled={props.workspaceIndexLoading}
            onClick={props.onRefreshIndex}
            data-testid="drama-refresh"
            className="no-drag flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent disabled:opacity-50"
          >
            <RefreshCw className={`size-4 ${props.workspaceIndexLoading ? "animate-spin" : ""}`} />
          </button>
        </Tooltip>
        {props.onResetWorkbench ? (
          <Tooltip label={t(k("resetWorkbench"))}>
            <button
              type="button"
              aria-label={t(k("resetWorkbench"))}
              onClick={() => void props.onResetWorkbench?.()}
              className="no-drag flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent"
            >
              {props.isResettingWorkbench ? (
                <Loader2 className="size-4 animate-spin" />
              ) : (
                <RotateCcw className="size-4" />
              )}
            </button>
          </Tooltip>
        ) : null}
        {props.titleBarActions}
      </DragRegion>
      <InspectorSplit
        inspector={inspector}
        fill={isJsonDocument(inspector?.path ?? "")}
        jsonPreviewMode={inspector?.editableJson ? "editor" : "viewer"}
      >
        <div
          ref={scrollRegion}
          className="min-h-0 flex-1 overflow-y-auto px-3 pb-3 text-sm"
          data-testid="drama-workbench-scroll-region"
        >
          <div className="flex flex-col gap-3">
            <RefusedDocuments refused={props.refusedDocuments ?? []} />
            <div ref={settingsRef}>
              <ProjectSettingsBlock
                projectName={project.name}
                loading={configLoading}
                stored={projectConfig}
                draft={draft}
                onDraftChange={setDraft}
                expanded={expanded}
                onExpandedChange={setExpanded}
                configPath={props.projectConfigPath}
                onOpenConfig={props.onOpenWorkspacePath}
                saving={saving}
                dirty={draftDiffers(draft, projectConfig)}
                onSave={save}
                onOpenGallery={() => void openGallery()}
              />
            </div>
            <StageStrip stages={stages} onJump={jump} />
            {props.workspaceIndexError ? <p className="text-destructive">{props.workspaceIndexError}</p> : null}
            {sections.map((section) => {
              if (section.kind === "custom")
                return (
                  <SectionFrame
                    key={section.id}
                    id={section.id}
                    icon={<Layers className="size-4" />}
                    title={section.title}
                    count={section.entries.length}
                  >
                    <CustomSection ctx={ctx} entries={section.entries} />
                  </SectionFrame>
                );
              const { body, count } = bodyOf(section.id);
              return (
                <SectionFrame
                  key={section.id}
                  id={section.id}
                  icon={sectionIcons[section.id]}
                  title={section.title}
                  count={count}
                >
                  {body}
                </SectionFrame>
              );
            })}
          </div>
        </div>
      </InspectorSplit>
      <NarratorVoiceSourceDialog
        open={sourceDialog}
        candidates={panel.narratorCandidates}
        currentCharacter={narratorVoice?.sourceCharacter ?? ""}
        currentKind={independentEditor ? "independent" : (narratorVoice?.voiceSourceKind ?? "")}
        busy={binding}
        onConfirm={(choice) => void confirmSource(choice)}
        onClose={() => setSourceDialog(false)}
      />
      <VisualStyleGalleryDialog
        open={gallery.open}
        html={gallery.html}
        loading={gallery.loading}
        failed={gallery.failed}
        onClose={() => setGallery({ open: false, html: null, loading: false, failed: false })}
      />
      {changedQuestion}
    </div>
  );
}
