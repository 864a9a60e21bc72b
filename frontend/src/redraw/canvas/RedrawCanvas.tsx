// The canvas of a redraw project: the asset canvas, one canvas per episode
// and one per segment, under the shared frame's menu. Loaded as its own chunk.
import { useMemo, type ReactNode } from "react";
import type { ProjectRecord, WorkspaceEntry } from "../../bridge";
import {
  SkillCanvasPage,
  useCanvasFocusProps,
  useCanvasNavigation,
  type CanvasFocus,
  type CanvasNavigationOption,
  type CanvasLayoutProps,
} from "../../canvas/frame";
import { parseJsonOrNull } from "../../canvas/tolerantJson";
import { buildRedrawAssetConfirmation } from "../assetConfirmation";
import { readRedrawPathContract } from "../model/pathContract";
import { redrawWorkflowVariant, type RedrawWorkflowVariant } from "../model/variant";
import { buildRedrawVoicePlan } from "../voicePlan";
import { buildRedrawAssetModel } from "./model/assetModel";
import {
  redrawAssetConfirmationFiles,
  redrawSegmentReferenceFiles,
  redrawVoicePlanFiles,
  redrawWardrobeFiles,
} from "./model/fileLists";
import { buildRedrawReferenceIndex } from "./model/referenceIndex";
import { buildRedrawSegmentModel, redrawEpisodeList, redrawSegmentList } from "./model/segments";
import { redrawSourceNoteFiles, redrawSourceNotes } from "./model/sourceNotes";
import { RedrawAssetCanvas } from "./RedrawAssetCanvas";
import { RedrawEpisodeCanvas, type RedrawAgentHandoff } from "./RedrawEpisodeCanvas";
import { RedrawSegmentCanvas } from "./RedrawSegmentCanvas";
import { useRedrawAction } from "./useRedrawAction";
import { useFileTexts } from "./useRedrawProjectFiles";

const MANIFEST = ".mirevak/project_manifest.json";
const NO_ENTRIES: WorkspaceEntry[] = [];

/** The desktop's index of the project, which the canvases build their models from. */
export interface RedrawProjectIndex {
  /** Null until the project's first answer. */
  index: WorkspaceEntry[] | null;
  error: string | null;
  /** Reads the project again, after a canvas action changed its files. */
  reload(): void;
}

export default function RedrawCanvas({
  project,
  titleBarActions,
  presentation,
  agent,
  canvasFocus = null,
  projectIndex,
  variant: givenVariant,
  layoutExpanded,
  onLayoutExpandedChange,
}: CanvasLayoutProps & {
  project: ProjectRecord;
  /** The layout the desktop took the project for; else read from the project's type. */
  variant?: RedrawWorkflowVariant;
  titleBarActions?: ReactNode;
  presentation?: "page" | "panel";
  /** The desktop's way to the agent, for what a canvas asks it to make. */
  agent?: RedrawAgentHandoff;
  /** Where the desktop asks the canvas to look: the assets, or an episode. */
  canvasFocus?: CanvasFocus | null;
  projectIndex: RedrawProjectIndex;
}) {
  const { reload } = projectIndex;
  // A project that could not be indexed shows as empty rather than loading forever.
  const entries = projectIndex.index ?? (projectIndex.error ? NO_ENTRIES : null);
  const list = entries ?? NO_ENTRIES;
  const manifest = useFileTexts(project.id, [MANIFEST], entries);
  const contract = useMemo(() => readRedrawPathContract(manifest.texts.get(MANIFEST) ?? null), [manifest.texts]);
  const confirmationPaths = useMemo(() => redrawAssetConfirmationFiles(list, contract), [list, contract]);
  const voicePaths = useMemo(() => redrawVoicePlanFiles(list), [list]);
  const wardrobePaths = useMemo(() => redrawWardrobeFiles(list, contract), [list, contract]);
  const segmentPaths = useMemo(() => redrawSegmentReferenceFiles(list, contract), [list, contract]);
  const notePaths = useMemo(() => redrawSourceNoteFiles(list, contract), [list, contract]);
  const allPaths = useMemo(
    () => [...new Set([...confirmationPaths, ...voicePaths, ...wardrobePaths, ...segmentPaths, ...notePaths])],
    [confirmationPaths, voicePaths, wardrobePaths, segmentPaths, notePaths],
  );
  const files = useFileTexts(project.id, allPaths, entries);
  const runAction = useRedrawAction(project.id, reload);
  const refused = useMemo(() => [...manifest.refused, ...files.refused], [manifest.refused, files.refused]);

  const filesOf = (paths: readonly string[]) =>
    paths.flatMap((path) => (files.texts.has(path) ? [files.texts.get(path)!] : []));
  const assetModel = useMemo(
    () =>
      buildRedrawAssetModel({
        entries: list,
        confirmation: buildRedrawAssetConfirmation(filesOf(confirmationPaths)),
        voicePlan: buildRedrawVoicePlan(
          filesOf(voicePaths).map((file) => ({ path: file.path, document: parseJsonOrNull(file.content) })),
        ),
        wardrobeFiles: filesOf(wardrobePaths),
        contract,
      }),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- filesOf reads files.texts
    [list, files.texts, confirmationPaths, voicePaths, wardrobePaths, contract],
  );
  const referenceIndex = useMemo(
    () => buildRedrawReferenceIndex(filesOf(segmentPaths)),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- filesOf reads files.texts
    [files.texts, segmentPaths],
  );
  const sourceNotes = useMemo(
    () => redrawSourceNotes(filesOf(notePaths)),
    // eslint-disable-next-line react-hooks/exhaustive-deps -- filesOf reads files.texts
    [files.texts, notePaths],
  );
  const episodes = useMemo(() => redrawEpisodeList(list, contract), [list, contract]);
  const segments = useMemo(
    () => redrawSegmentList(list, contract).map((s) => ({ ...s, episodeNumber: s.episodeNumber ?? undefined })),
    [list, contract],
  );
  const variant = givenVariant ?? redrawWorkflowVariant({ project }) ?? "canonical";
  const navigation = useCanvasNavigation({
    projectId: project.id,
    projectName: project.name,
    projectType: project.projectType ?? "",
    projectWorkflowSkillPath: project.workflowSkillPath ?? "",
    workflowSkillPath: project.workflowSkillPath ?? "",
    scriptEpisodes: [],
    redrawVariant: variant,
    redrawEpisodes: episodes,
    redrawSegments: segments,
  });
  const focus = useCanvasFocusProps(canvasFocus);
  const scope = project.id || project.path;
  const isEmpty = Object.values(assetModel).every((section) => section.length === 0) && episodes.length === 0;

  const layout = { layoutExpanded, onLayoutExpandedChange };
  const renderCanvas = (option: CanvasNavigationOption) => {
    if (option.kind === "item") {
      if (isEmpty) return null;
      return (
        <RedrawAssetCanvas
          scope={scope}
          model={assetModel}
          sourceNotes={sourceNotes}
          projectId={project.id}
          projectPath={project.path}
          entries={list}
          wardrobeFiles={wardrobePaths}
          runAction={runAction}
          onSubmitAgentInstruction={agent?.onSubmitAgentInstruction}
          onFilesChanged={reload}
          {...layout}
        />
      );
    }
    if (option.kind === "episode" && option.episodeNumber) {
      return (
        <RedrawEpisodeCanvas
          key={option.episodeNumber}
          projectId={project.id}
          projectPath={project.path}
          scope={scope}
          episodeNumber={option.episodeNumber}
          episodeCode={option.episodeCode ?? `EP${String(option.episodeNumber).padStart(2, "0")}`}
          entries={list}
          contract={contract}
          assetModel={assetModel}
          referenceIndex={referenceIndex}
          runAction={runAction}
          onFilesChanged={reload}
          onSubmitAgentInstruction={agent?.onSubmitAgentInstruction}
          onRequestAgentInstruction={agent?.onRequestAgentInstruction}
          {...layout}
        />
      );
    }
    if (option.kind === "segment" && option.segmentKey) {
      const segment = buildRedrawSegmentModel({
        assetModel,
        entries: list,
        episodeNumber: option.episodeNumber ?? null,
        referenceIndex,
        segmentKey: option.segmentKey,
        contract,
      });
      return (
        <RedrawSegmentCanvas
          key={option.segmentKey}
          segment={segment}
          projectPath={project.path}
          scope={scope}
          {...layout}
        />
      );
    }
    return null;
  };

  return (
    <SkillCanvasPage
      projectId={project.id}
      navigation={navigation}
      scopeKey={`${project.id}:redraw:${variant}`}
      isLoading={entries === null || files.loading}
      isEmpty={isEmpty}
      titleBarActions={titleBarActions}
      presentation={presentation}
      renderCanvas={renderCanvas}
      refusedDocuments={refused}
      {...focus}
    />
  );
}
