import { RefreshCw } from "lucide-react";
import { useMemo, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { invokeCommand, type WorkspaceEntry, type WorkspaceFilePreview } from "../../bridge";
import { shownError } from "../../shared/lib/nativeRefusals";
import { Spinner } from "../../shared/ui/Spinner";
import { redrawStoryboardAttention, redrawTargetAssetProgress } from "../model/assetStatus";
import { AspectRatioControl } from "./AspectRatioControl";
import { redrawTextKey, type RedrawTextName } from "./controlParts";
import { EpisodeCard } from "./EpisodeCard";
import { EpisodeNavigation } from "./EpisodeNavigation";
import { buildRedrawEpisodes, defaultEpisodeNumber } from "./episodes";
import { ExecutionModeControl } from "./ExecutionModeControl";
import { FilePreview, previewKindOf } from "./FilePreview";
import { FoundationFiles } from "./FoundationFiles";
import { LegacyBoard } from "./LegacyBoard";
import { redrawFoundationGroups } from "./foundationFiles";
import { TargetStylePrompt } from "./TargetStylePrompt";
import { useEpisodeSelection } from "./useEpisodeSelection";
import type { RedrawWorkspacePanelProps } from "./panelProps";
import { VideoModelCard } from "./VideoModelCard";
import { Tooltip } from "../../shared/ui/Tooltip";
import { RefusedDocuments } from "../../shared/ui/RefusedDocuments";

export type { RedrawWorkspacePanelProps };

type Preview = { entry: WorkspaceEntry; file: WorkspaceFilePreview | null; error: string | null };

/** The production board of a redraw project, or the file it has open. */
export function RedrawWorkspacePanel(props: RedrawWorkspacePanelProps) {
  const { data } = props;
  const { t } = useTranslation();
  const k = (key: RedrawTextName) => t(redrawTextKey(key));
  const [preview, setPreview] = useState<Preview | null>(null);
  const opened = useRef(0);

  const { fileInspector } = props;
  const openFile = (entry: WorkspaceEntry) => {
    const ticket = ++opened.current;
    const kind = previewKindOf(entry.path);
    if (kind === "file") {
      setPreview(null);
      fileInspector.open(entry.path);
      return;
    }
    fileInspector.close();
    setPreview({ entry, file: null, error: null });
    if (kind === "image" || kind === "video") return;
    invokeCommand("project_read_workspace_file", { projectId: data.project.id, path: entry.path }).then(
      (file) => ticket === opened.current && setPreview({ entry, file, error: null }),
      (error) => ticket === opened.current && setPreview({ entry, file: null, error: shownError(error, t) }),
    );
  };

  return (
    <section
      className="relative flex h-full min-h-0 flex-col"
      aria-label={k("ariaLabel")}
      data-testid="redraw-workspace"
    >
      <header className="flex shrink-0 items-center gap-2 px-3 pb-2">
        <h3 className="min-w-0 flex-1 truncate font-medium">
          {data.variant === "legacy" ? t("agent.desktop.projectTemplateLegacyRedraw") : k("title")}
        </h3>
        <Tooltip label={k("refresh")}>
          <button
            type="button"
            className="flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-accent"
            aria-label={k("refresh")}
            onClick={() => void data.refresh(false)}
            data-testid="redraw-refresh"
          >
            {data.isRefreshing ? <Spinner className="size-4" /> : <RefreshCw className="size-4" />}
          </button>
        </Tooltip>
      </header>
      {fileInspector.isOpen ? (
        <div className="flex min-h-0 flex-1 flex-col [&>section]:flex-1" data-testid="redraw-file-inspector">
          {fileInspector.view}
        </div>
      ) : preview ? (
        <div className="flex min-h-0 flex-1 flex-col px-3 pb-3">
          <FilePreview
            projectPath={data.project.path}
            entry={preview.entry}
            file={preview.file}
            error={preview.error}
            entries={data.entries}
            onClose={() => {
              opened.current += 1;
              setPreview(null);
            }}
          />
        </div>
      ) : data.variant === "legacy" ? (
        <LegacyBoard {...props} onOpenFile={openFile} />
      ) : (
        <ProductionBoard key={data.project.id} {...props} onOpenFile={openFile} />
      )}
    </section>
  );
}

function ProductionBoard({
  data,
  onRequestAgentInstruction,
  onOpenTargetAssetsCanvas,
  onOpenCanvasEpisode,
  onOpenFile,
}: RedrawWorkspacePanelProps & { onOpenFile(entry: WorkspaceEntry): void }) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName) => t(redrawTextKey(key));
  const { entries, pathContract: contract } = data;
  const episodes = useMemo(
    () => buildRedrawEpisodes(entries, data.groupPlanFiles, contract),
    [entries, data.groupPlanFiles, contract],
  );
  const statusFiles = useMemo(
    () => Object.fromEntries(data.targetAssetStatusFiles.map((file) => [file.path, file.content])),
    [data.targetAssetStatusFiles],
  );
  const foundation = useMemo(() => redrawFoundationGroups(entries, contract), [entries, contract]);
  const assetProgress = useMemo(
    () => redrawTargetAssetProgress({ entries, files: statusFiles, contract }),
    [entries, statusFiles, contract],
  );
  const attention = useMemo(() => redrawStoryboardAttention(statusFiles, contract), [statusFiles, contract]);

  const scroller = useRef<HTMLDivElement>(null);
  const board = useRef<HTMLDivElement>(null);
  const nav = useRef<HTMLElement>(null);
  const defaultNumber = defaultEpisodeNumber(episodes);
  const selection = useEpisodeSelection(data.project, episodes, defaultNumber, scroller);
  // Following the default, the bar starts one episode before it, so the way there shows.
  const defaultIndex = episodes.findIndex((e) => e.number === defaultNumber);
  const anchor = selection.following ? (episodes[Math.max(0, defaultIndex - 1)]?.number ?? null) : selection.selected;

  return (
    <div ref={scroller} className="min-h-0 flex-1 overflow-y-auto px-3 pb-3" data-testid="redraw-board-scroller">
      <div
        ref={board}
        className="flex flex-col gap-3 pb-[var(--redraw-episode-scroll-reserve,0px)]"
        data-testid="redraw-production-board"
      >
        {episodes.length ? (
          <EpisodeNavigation
            ref={nav}
            episodes={episodes}
            selected={selection.selected}
            anchor={anchor}
            onNavigate={(n) => selection.navigate(n, board.current, nav.current)}
          />
        ) : null}
        {data.error ? <p className="agent-text-caption text-destructive">{data.error}</p> : null}
        <RefusedDocuments refused={data.refusedDocuments} />
        <ExecutionModeControl
          policy={data.executionPolicy}
          status={data.onboardingStatus}
          episodeCodes={episodes.map((e) => e.code)}
          onSave={data.saveExecutionPolicy}
        />
        <AspectRatioControl value={data.aspectRatio} onSave={data.saveAspectRatio} />
        <VideoModelCard model={data.videoModel} onRequestAgentInstruction={onRequestAgentInstruction} />
        {data.stylePrompt.trim() ? (
          <TargetStylePrompt
            projectId={data.project.id}
            prompt={data.stylePrompt}
            path={data.configFile.path}
            version={data.configFile.version}
            onSave={data.saveStylePrompt}
          />
        ) : null}
        <FoundationFiles
          groups={foundation}
          assetProgress={assetProgress}
          attention={{
            newAssetCount: attention.newAssets.length,
            newAssetEpisodeLabels: attention.newAssets.flatMap((a) => a.episodeLabels),
            wardrobeEpisodes: attention.wardrobe.map((w) => w.episodeLabel),
          }}
          onOpenFile={onOpenFile}
          onOpenTargetAssetsCanvas={onOpenTargetAssetsCanvas}
          onRequestAgentInstruction={onRequestAgentInstruction}
        />
        {data.isLoading ? (
          <Spinner />
        ) : episodes.length === 0 ? (
          <div className="rounded-lg border border-dashed border-border p-4 text-center" data-testid="redraw-empty">
            <p className="font-medium">{k("emptyTitle")}</p>
            <p className="agent-text-meta text-muted-foreground">{k("emptyDescription")}</p>
          </div>
        ) : (
          episodes.map((episode) => (
            <EpisodeCard
              key={episode.number}
              episode={episode}
              contract={contract}
              expanded={selection.expanded.includes(episode.number)}
              selected={selection.selected === episode.number}
              onToggle={() => selection.toggle(episode.number)}
              onOpenFile={onOpenFile}
              onOpenCanvas={() => onOpenCanvasEpisode({ episodeNumber: episode.number })}
              onRequestAgentInstruction={onRequestAgentInstruction}
            />
          ))
        )}
      </div>
    </div>
  );
}
