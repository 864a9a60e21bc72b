import { Check, ChevronDown, ChevronRight, Film, Waypoints } from "lucide-react";
import type { TOptions } from "i18next";
import { useTranslation } from "react-i18next";
import type { WorkspaceEntry } from "../../bridge/records";
import { normalizeProjectPath } from "../../shared/lib/projectPath";
import type { RedrawStage } from "../model/classifiers";
import { finalVideoPath, type RedrawPathContract } from "../model/pathContract";
import { redrawTextKey, type RedrawTextName } from "./controlParts";
import { redrawStages, type RedrawEpisode } from "./episodes";
import { FileChip } from "./FileChip";
import { Tooltip } from "../../shared/ui/Tooltip";

// Each stage after the storyboard is started by the agent once the stage before it has files.
type StageAction = "generateGroups" | "generatePrompts" | "generateVideos" | "mergeVideo";

const stageActions: Partial<Record<RedrawStage, { action: StageAction; after: RedrawStage }>> = {
  groups: { action: "generateGroups", after: "storyboard" },
  prompts: { action: "generatePrompts", after: "groups" },
  videos: { action: "generateVideos", after: "prompts" },
  merge: { action: "mergeVideo", after: "videos" },
};

/** What "Compare playback" opens: the episode's final video, else any merged file, else its first clip. */
export function comparisonTarget(episode: RedrawEpisode, contract: RedrawPathContract): WorkspaceEntry | null {
  const final = normalizeProjectPath(finalVideoPath(contract, episode.number)).toLowerCase();
  const merge = episode.stages.merge;
  return (
    merge.find((f) => normalizeProjectPath(f.path).toLowerCase() === final) ??
    merge[0] ??
    episode.stages.videos[0] ??
    null
  );
}

interface Props {
  episode: RedrawEpisode;
  contract: RedrawPathContract;
  expanded: boolean;
  selected: boolean;
  onToggle(): void;
  onOpenFile(entry: WorkspaceEntry): void;
  onOpenCanvas(): void;
  onRequestAgentInstruction(text: string): void;
}

export function EpisodeCard({
  episode,
  contract,
  expanded,
  selected,
  onToggle,
  onOpenFile,
  onOpenCanvas,
  onRequestAgentInstruction,
}: Props) {
  const { t, i18n } = useTranslation();
  const k = (key: RedrawTextName, options?: TOptions) => t(redrawTextKey(key), options);
  // "A, B, C" and "A、B、C": a unit list would run Chinese names together.
  const list = new Intl.ListFormat(i18n.resolvedLanguage ?? i18n.language, { style: "narrow", type: "conjunction" });
  const ready = redrawStages.filter((stage) => episode.stages[stage].length > 0).length;
  const stageNames = (done: boolean) =>
    list.format(
      redrawStages.filter((stage) => episode.stages[stage].length > 0 === done).map((stage) => k(`stage.${stage}`)),
    ) || "—";
  const compare = comparisonTarget(episode, contract);
  return (
    <article
      aria-label={k("episodeLabel", { episode: episode.code })}
      className={`rounded-lg border ${selected ? "border-primary/60" : "border-border"}`}
      data-testid="redraw-episode-card"
      data-episode-number={episode.number}
    >
      <header className="flex flex-wrap items-center gap-2 p-2">
        <button
          type="button"
          className="flex min-w-0 items-center gap-1 font-medium"
          aria-expanded={expanded}
          aria-label={k(expanded ? "collapseEpisode" : "expandEpisode", { episode: episode.code })}
          onClick={onToggle}
          data-testid="redraw-episode-toggle"
        >
          {expanded ? <ChevronDown className="size-4" /> : <ChevronRight className="size-4" />}
          {episode.code}
        </button>
        <span className="agent-text-meta text-muted-foreground">{k("episodeProgress", { ready, total: 5 })}</span>
        <span
          className="flex gap-1"
          role="img"
          aria-label={k("episodeStageSummary", {
            ready: stageNames(true),
            pending: stageNames(false),
          })}
        >
          {redrawStages.map((stage) => (
            <span
              key={stage}
              className={`size-2 rounded-full ${episode.stages[stage].length ? "bg-emerald-500" : "bg-muted-foreground/30"}`}
            />
          ))}
        </span>
        <span className="ml-auto flex gap-1">
          <Tooltip label={compare ? undefined : k("comparePlaybackUnavailable")}>
            <button
              type="button"
              disabled={!compare}
              className="agent-text-meta flex items-center gap-1 rounded-md border border-border px-2 py-0.5 hover:bg-accent disabled:opacity-50"
              onClick={() => compare && onOpenFile(compare)}
              data-testid="redraw-compare-playback"
            >
              <Film className="size-3.5" />
              {k("comparePlayback")}
            </button>
          </Tooltip>
          <button
            type="button"
            className="agent-text-meta flex items-center gap-1 rounded-md border border-border px-2 py-0.5 hover:bg-accent"
            onClick={onOpenCanvas}
          >
            <Waypoints className="size-3.5" />
            {k("openEpisodeCanvas")}
          </button>
        </span>
      </header>
      {expanded ? (
        <div className="flex flex-col gap-2 border-t border-border p-2">
          {redrawStages.map((stage) => {
            const files = episode.stages[stage];
            const action = stageActions[stage];
            const allowed = action ? episode.stages[action.after].length > 0 : false;
            return (
              <div key={stage} className="flex flex-col gap-1" data-testid={`redraw-stage-${stage}`}>
                <div className="flex items-center gap-2">
                  {files.length ? (
                    <Check className="size-3.5 text-emerald-500" aria-label={k("stageReady")} />
                  ) : (
                    <Tooltip label={k("stagePending")}>
                      <span
                        role="img"
                        aria-label={k("stagePending")}
                        className="size-3.5 rounded-full border border-muted-foreground/40"
                      />
                    </Tooltip>
                  )}
                  <span className="agent-text-caption min-w-0 flex-1 font-medium">{k(`stage.${stage}`)}</span>
                  {action ? (
                    <Tooltip label={allowed ? undefined : k("actionRequiresPrevious")}>
                      <button
                        type="button"
                        disabled={!allowed}
                        className="agent-text-meta rounded-md border border-border px-2 py-0.5 hover:bg-accent disabled:opacity-50"
                        onClick={() =>
                          onRequestAgentInstruction(k(`action.${action.action}Prompt`, { episode: episode.code }))
                        }
                        data-testid={`redraw-action-${stage}`}
                      >
                        {k(`action.${action.action}`)}
                      </button>
                    </Tooltip>
                  ) : null}
                </div>
                {files.length ? (
                  <div className={`flex gap-1 pl-5 ${stage === "videos" ? "flex-wrap" : "overflow-x-auto"}`}>
                    {files.map((file) => (
                      <FileChip key={file.path} file={file} onOpen={onOpenFile} />
                    ))}
                  </div>
                ) : (
                  <p className="agent-text-meta pl-5 text-muted-foreground">
                    {k(`stageEmpty.${stage}`, { episode: episode.code })}
                  </p>
                )}
              </div>
            );
          })}
          <div className="flex items-center gap-2 border-t border-border pt-2">
            <span className="agent-text-caption font-medium">{k("supplements")}</span>
            <span className="agent-text-meta min-w-0 flex-1 text-muted-foreground">
              {episode.supplements.length
                ? k("supplementReady", { count: episode.supplements.length })
                : k("supplementEmpty")}
            </span>
            <button
              type="button"
              className="agent-text-meta rounded-md border border-border px-2 py-0.5 hover:bg-accent"
              onClick={onOpenCanvas}
            >
              {k("openSupplementCanvas")}
            </button>
          </div>
        </div>
      ) : null}
    </article>
  );
}
