// One pickup shot of a group on an episode canvas: its video to play, else
// the task's status; then its number, model and task number.
import { Check, X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { CanvasMedia } from "../frame";
import { Spinner } from "../../shared/ui/Spinner";
import { supplementSequenceText as sequenceText, type EpisodeSupplement } from "./cards";
import { supplementModelName } from "./model";
import { Tooltip } from "../../shared/ui/Tooltip";

const K = "agent.desktop.skillCanvas.episodeCanvas";

export function SupplementCard({
  supplement,
  projectPath,
  onPlay,
}: {
  supplement: EpisodeSupplement;
  projectPath: string;
  onPlay(supplement: EpisodeSupplement): void;
}) {
  const { t } = useTranslation();
  return (
    <Tooltip
      label={
        supplement.failureCode === "submission_interrupted"
          ? t("agent.desktop.supplementTaskInterrupted")
          : supplement.error || supplement.path
      }
    >
      <li
        className="flex w-32 shrink-0 flex-col gap-1 text-xs"
        data-testid="episode-supplement-card"
        data-supplement-status={supplement.status}
      >
        {supplement.media ? (
          <button
            type="button"
            className="relative h-[72px] overflow-hidden rounded-md"
            aria-label={t(`${K}.playSupplementVideo`, { sequence: sequenceText(supplement.sequence) })}
            onClick={(event) => {
              event.stopPropagation();
              onPlay(supplement);
            }}
          >
            <CanvasMedia media={supplement.media} projectPath={projectPath} videoMode="thumbnail" />
          </button>
        ) : (
          <div className="flex h-[72px] flex-col items-center justify-center gap-1 rounded-md bg-muted text-muted-foreground">
            {supplement.status === "failed" ? (
              <X className="size-4 text-destructive" />
            ) : supplement.status === "success" ? (
              <Check className="size-4 text-emerald-600" />
            ) : (
              <Spinner className="size-4" />
            )}
            <span>{t(`${K}.supplementTaskStatus.${supplement.status}`)}</span>
          </div>
        )}
        <span className="truncate font-medium">
          {t(`${K}.supplementSequence`, { sequence: sequenceText(supplement.sequence) })}
        </span>
        {supplement.model ? (
          <span className="truncate text-muted-foreground" data-testid="supplement-card-model">
            {supplementModelName(supplement.model, t)}
          </span>
        ) : null}
        {supplement.taskNo ? <span className="truncate text-muted-foreground">{supplement.taskNo}</span> : null}
      </li>
    </Tooltip>
  );
}
