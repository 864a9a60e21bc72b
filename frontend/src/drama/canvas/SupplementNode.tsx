import { Handle, Position, type Node, type NodeProps } from "@xyflow/react";
import { Check, X } from "lucide-react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { CanvasMedia } from "../../shared/canvas/frame";
import { supplementModelName } from "../../shared/supplement/model";
import { Spinner } from "../../shared/ui/Spinner";
import type { EpisodeGroup, EpisodeSupplement } from "./episodeModel";

const K = "agent.desktop.skillCanvas.episodeCanvas";
export const SUPPLEMENT_BOX = { width: 420, height: 184 };

export type SupplementNodeData = {
  group: EpisodeGroup;
  projectPath: string;
  onPlay(group: EpisodeGroup, supplement: EpisodeSupplement): void;
};

const sequenceText = (sequence: number) => String(sequence).padStart(2, "0");

/** The pickup shots made for one group, right of it: a playable video or the task's status each. */
export const SupplementNode = memo(function SupplementNode({ data }: NodeProps<Node<SupplementNodeData>>) {
  const { t } = useTranslation();
  const { group } = data;
  return (
    <div
      className="flex flex-col gap-2 rounded-xl border border-border bg-card p-3 text-card-foreground shadow-sm"
      style={{ width: SUPPLEMENT_BOX.width, height: SUPPLEMENT_BOX.height }}
      role="group"
      aria-label={t(`${K}.supplementContainerLabel`, { group: group.groupLabel })}
      data-testid="episode-supplement-container"
    >
      <Handle type="target" position={Position.Left} className="!opacity-0" isConnectable={false} />
      <h4 className="truncate text-sm font-semibold">
        {t(`${K}.supplementContainer`, { group: group.groupLabel })} ({group.supplements.length})
      </h4>
      <ul className="nodrag nopan flex min-h-0 flex-1 gap-2 overflow-x-auto">
        {group.supplements.map((supplement) => (
          <li
            key={supplement.id}
            className="flex w-32 shrink-0 flex-col gap-1 text-xs"
            title={
              supplement.failureCode === "submission_interrupted"
                ? t("agent.desktop.supplementTaskInterrupted")
                : supplement.error || supplement.path
            }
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
                  data.onPlay(group, supplement);
                }}
              >
                <CanvasMedia media={supplement.media} projectPath={data.projectPath} videoMode="thumbnail" />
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
              <span className="truncate text-muted-foreground">{supplementModelName(supplement.model, t)}</span>
            ) : null}
            {supplement.taskNo ? <span className="truncate text-muted-foreground">{supplement.taskNo}</span> : null}
          </li>
        ))}
      </ul>
    </div>
  );
});
