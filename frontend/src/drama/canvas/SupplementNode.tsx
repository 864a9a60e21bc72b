import { Handle, Position, type Node, type NodeProps } from "@xyflow/react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import { SupplementCard } from "../../canvas/supplement/SupplementCard";
import type { EpisodeGroup, EpisodeSupplement } from "./episodeModel";
import { HIDDEN_HANDLE } from "./lineEnds";

const K = "agent.desktop.skillCanvas.episodeCanvas";
export const SUPPLEMENT_BOX = { width: 420, height: 184 };

export type SupplementNodeData = {
  group: EpisodeGroup;
  projectPath: string;
  onPlay(group: EpisodeGroup, supplement: EpisodeSupplement): void;
};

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
      <Handle type="target" position={Position.Left} className={HIDDEN_HANDLE} isConnectable={false} />
      <h4 className="truncate text-sm font-semibold">
        {t(`${K}.supplementContainer`, { group: group.groupLabel })} ({group.supplements.length})
      </h4>
      <ul className="nodrag nopan flex min-h-0 flex-1 gap-2 overflow-x-auto">
        {group.supplements.map((supplement) => (
          <SupplementCard
            key={supplement.id}
            supplement={supplement}
            projectPath={data.projectPath}
            onPlay={(clip) => data.onPlay(group, clip)}
          />
        ))}
      </ul>
    </div>
  );
});
