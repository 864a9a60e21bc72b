import { FolderOpen, Waypoints } from "lucide-react";
import { useMemo } from "react";
import type { TOptions } from "i18next";
import { useTranslation } from "react-i18next";
import { errorMessageOf, invokeCommand, type WorkspaceEntry } from "../../bridge";
import { redrawTextKey, type RedrawTextName } from "./controlParts";
import { redrawStages } from "./episodes";
import { FileChip } from "./FileChip";
import { buildLegacyEpisodes, legacyAssetCounts, type LegacyAssetKind } from "./legacyEpisodes";
import type { RedrawWorkspacePanelProps } from "./panelProps";
import { RefusedDocuments } from "../../shared/ui/RefusedDocuments";

const kinds: LegacyAssetKind[] = ["character", "scene", "prop"];
const FILES_PER_STAGE = 4;

/** The simpler board of a project in the older localization layout. */
export function LegacyBoard({
  data,
  onOpenTargetAssetsCanvas,
  onOpenCanvasEpisode,
  onOpenFile,
}: RedrawWorkspacePanelProps & { onOpenFile(entry: WorkspaceEntry): void }) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  const episodes = useMemo(() => buildLegacyEpisodes(data.entries), [data.entries]);
  const counts = useMemo(() => legacyAssetCounts(data.entries), [data.entries]);
  const openFolder = () =>
    invokeCommand("project_open_workspace_folder", { projectId: data.project.id }).catch((error) =>
      console.error("[AgentDesktopPage] Failed to open project folder", errorMessageOf(error)),
    );
  const small = "agent-text-meta flex items-center gap-1 rounded-md border border-border px-2 py-0.5 hover:bg-accent";
  return (
    <div className="flex min-h-0 flex-1 flex-col gap-3 overflow-y-auto px-3 pb-3" data-testid="redraw-legacy-board">
      <div className="flex items-center gap-2">
        <div className="min-w-0 flex-1">
          <p className="truncate font-medium">{data.project.name}</p>
          <p className="agent-text-meta text-muted-foreground">{t("agent.desktop.skillCanvas.redrawSubtitle")}</p>
        </div>
        <button type="button" className={small} onClick={() => void openFolder()}>
          <FolderOpen className="size-3.5" />
          {k("openFolder")}
        </button>
      </div>
      <RefusedDocuments refused={data.refusedDocuments} />
      <section className="flex flex-col gap-2 rounded-lg border border-border p-3">
        <div className="flex items-center gap-2">
          <h3 className="min-w-0 flex-1 font-medium">{t("agent.desktop.skillCanvas.assets")}</h3>
          <button type="button" className={small} onClick={onOpenTargetAssetsCanvas}>
            {k("openTargetAssetsCanvas")}
          </button>
        </div>
        <div className="grid grid-cols-3 gap-2">
          {kinds.map((kind) => (
            <div key={kind} className="rounded-md bg-muted p-2 text-center">
              <p className="text-lg font-medium">{counts[kind]}</p>
              <p className="agent-text-meta text-muted-foreground">
                {t(`agent.desktop.skillCanvas.episodeCanvas.assetKinds.${kind}`)}
              </p>
            </div>
          ))}
        </div>
      </section>
      {episodes.length === 0 ? (
        <div className="rounded-lg border border-dashed border-border p-4 text-center">
          <p className="font-medium">{k("emptyTitle")}</p>
          <p className="agent-text-meta text-muted-foreground">{k("emptyDescription")}</p>
        </div>
      ) : (
        episodes.map((episode) => (
          <article key={episode.number} className="flex flex-col gap-2 rounded-lg border border-border p-2">
            <header className="flex items-center gap-2">
              <span className="min-w-0 flex-1 font-medium">{episode.code}</span>
              <button
                type="button"
                className={small}
                onClick={() => onOpenCanvasEpisode({ episodeNumber: episode.number })}
              >
                <Waypoints className="size-3.5" />
                {k("openEpisodeCanvas")}
              </button>
            </header>
            {redrawStages.map((stage) => (
              <div key={stage} className="flex flex-wrap items-center gap-1">
                <span className="agent-text-caption w-24 shrink-0 font-medium">{k(`stage.${stage}`)}</span>
                {episode.stages[stage].slice(0, FILES_PER_STAGE).map((file) => (
                  <FileChip key={file.path} file={file} onOpen={onOpenFile} />
                ))}
              </div>
            ))}
          </article>
        ))
      )}
    </div>
  );
}
