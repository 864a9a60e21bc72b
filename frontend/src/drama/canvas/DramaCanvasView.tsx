import { useMemo, type ReactNode } from "react";
import {
  scriptEpisodeNumbers,
  SkillCanvasPage,
  useCanvasFocusProps,
  useStableNumbers,
  useStandardNavigation,
  type CanvasNavigationOption,
  type CanvasLayoutProps,
} from "../../canvas/frame";
import type { CanvasFocus } from "../handlers";
import AssetCanvas, { type DramaCanvasSupport } from "./AssetCanvas";
import type { DramaAssetFocus } from "./assetFocus";
import EpisodeCanvas from "./EpisodeCanvas";
import { useDramaCanvasData } from "./useDramaCanvasData";

export interface DramaCanvasViewProps extends CanvasLayoutProps {
  project: { id: string; name: string; path: string; projectType: string | null; workflowSkillPath: string | null };
  workflowSkillPath: string;
  presentation?: "page" | "panel";
  titleBarActions?: ReactNode;
  support?: DramaCanvasSupport;
  /** Where the desktop asks the canvas to look: the assets, one asset, or an episode's group. */
  canvasFocus?: CanvasFocus | null;
}

/** The canvas of a drama project: the asset canvas and one canvas per episode, in the shared frame. */
export default function DramaCanvasView({
  project,
  workflowSkillPath,
  presentation = "panel",
  titleBarActions,
  support,
  layoutExpanded = false,
  onLayoutExpandedChange,
  canvasFocus = null,
}: DramaCanvasViewProps) {
  const { files, assetModel, isLoading, refresh } = useDramaCanvasData(project.id);
  const paths = useMemo(() => (files?.entries ?? []).filter((e) => !e.isDir).map((e) => e.path), [files]);
  const scriptEpisodes = useStableNumbers(
    useMemo(() => scriptEpisodeNumbers(paths, files?.contract.paths.scriptParts ?? "剧本"), [files, paths]),
  );
  const navigation = useStandardNavigation(project, workflowSkillPath, scriptEpisodes);
  const onFilesChanged = () => void refresh();
  const focus = useCanvasFocusProps(canvasFocus);
  const dramaAssetFocus = useMemo<DramaAssetFocus | null>(
    () => (canvasFocus?.option === "asset" ? { ...canvasFocus.asset, requestKey: canvasFocus.requestKey } : null),
    [canvasFocus],
  );

  return (
    <SkillCanvasPage
      projectId={project.id}
      navigation={navigation}
      scopeKey={`${project.id}:standard`}
      isLoading={isLoading}
      isEmpty={!files || files.entries.length === 0}
      presentation={presentation}
      titleBarActions={titleBarActions}
      {...focus}
      refusedDocuments={files?.refused}
      renderCanvas={renderOption}
    />
  );

  function renderOption(option: CanvasNavigationOption) {
    if (!files || !assetModel) return null;
    if (option.id === "assets") {
      return (
        <AssetCanvas
          projectId={project.id}
          projectPath={project.path}
          model={assetModel}
          support={support}
          entries={files.entries}
          dramaAssetFocus={dramaAssetFocus}
          layoutExpanded={layoutExpanded}
          onLayoutExpandedChange={onLayoutExpandedChange}
          onFilesChanged={onFilesChanged}
        />
      );
    }
    if (option.kind === "episode" && option.episodeNumber) {
      return (
        <EpisodeCanvas
          projectId={project.id}
          projectPath={project.path}
          entries={files.entries}
          contract={files.contract}
          assetModel={assetModel}
          episodeNumber={option.episodeNumber}
          episodeGroupFocus={
            focus.episodeGroupFocus?.episodeNumber === option.episodeNumber ? focus.episodeGroupFocus : null
          }
          projectConfig={files.config}
          layoutExpanded={layoutExpanded}
          onLayoutExpandedChange={onLayoutExpandedChange}
          onSubmitAgentInstruction={support?.handlers?.onSubmitAgentInstruction}
          onFilesChanged={onFilesChanged}
        />
      );
    }
    return null;
  }
}
