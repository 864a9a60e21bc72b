import { Handle, Position, type Node, type NodeProps } from "@xyflow/react";
import { memo } from "react";
import { useTranslation } from "react-i18next";
import type { EpisodeAsset } from "../../canvas/media";
import { CanvasMedia } from "../../canvas/frame";
import type { EpisodeShot } from "../../canvas/episodeGroup";
import type { EpisodeGroup } from "./episodeModel";
import { SupplementShotPicker } from "../../canvas/supplement/SupplementShotPicker";
import { DisconnectAssetButton, NewerThanPromptBadge } from "../../canvas/nodes/AssetLinkControls";
import { groupTitle } from "../../canvas/nodes/groupTitle";
import { SupplementNode } from "./SupplementNode";
import { HIDDEN_HANDLE } from "./lineEnds";

/** Seconds to one decimal, without a trailing ".0". */
export const shotSeconds = (seconds: number) => seconds.toFixed(1).replace(/\.0$/, "");

const K = "agent.desktop.skillCanvas.episodeCanvas";

export type AssetNodeData = {
  asset: EpisodeAsset;
  projectPath: string;
  newer: boolean;
  connectedToActive: boolean;
  muted: boolean;
  onOpen(asset: EpisodeAsset): void;
  onDisconnect(asset: EpisodeAsset): void;
  onMenu(asset: EpisodeAsset, nodeId: string, event: React.MouseEvent): void;
};
export type GroupNodeData = {
  group: EpisodeGroup;
  projectPath: string;
  active: boolean;
  muted: boolean;
  onSelect(group: EpisodeGroup): void;
  onOpenSupplement?(group: EpisodeGroup, shots: EpisodeShot[]): void;
};
export type LabelNodeData = { text: string; width: number };

export const ASSET_CARD = { width: 192, height: 178 };
export const GROUP_WIDTH = 352;
export const groupHeight = (shots: number) => 500 + 36 * Math.max(0, Math.ceil(shots / 2) - 2);

export const AssetNode = memo(function AssetNode({ id, data }: NodeProps<Node<AssetNodeData>>) {
  const { t } = useTranslation();
  const { asset } = data;
  return (
    <div
      data-asset-canvas-node
      data-testid="episode-asset-node"
      data-asset-name={asset.name}
      role="button"
      tabIndex={0}
      onClick={() => data.onOpen(asset)}
      onKeyDown={(event) => (event.key === "Enter" || event.key === " ") && data.onOpen(asset)}
      onContextMenu={(event) => data.onMenu(asset, id, event)}
      className={`relative flex flex-col rounded-lg border bg-card text-card-foreground shadow-sm ${
        data.muted ? "opacity-40" : ""
      } ${data.connectedToActive ? "border-primary" : "border-border"}`}
      style={{ width: ASSET_CARD.width, height: ASSET_CARD.height }}
    >
      <div className="h-28 shrink-0 overflow-hidden rounded-t-lg">
        <CanvasMedia media={asset.media} projectPath={data.projectPath} videoMode="thumbnail" audioMode="player" />
      </div>
      <div className="flex min-h-0 flex-1 flex-col justify-center gap-0.5 px-2">
        <span className="truncate text-sm font-medium">{asset.name}</span>
        <span className="truncate text-xs text-muted-foreground">
          {t(`${K}.assetKinds.${asset.kind}`)} · {asset.detail}
        </span>
      </div>
      {data.newer ? (
        <NewerThanPromptBadge className="absolute top-1 left-1 rounded bg-amber-500 px-1.5 py-0.5 text-[10px] text-white" />
      ) : null}
      {data.connectedToActive ? (
        <DisconnectAssetButton testId="episode-asset-disconnect" onDisconnect={() => data.onDisconnect(asset)} />
      ) : null}
      <Handle
        type="source"
        position={Position.Right}
        className="!size-3 !border-2 !border-background !bg-primary"
        title={t(`${K}.connectAssetToVideo`)}
        aria-label={t(`${K}.connectAssetToVideo`)}
        data-testid="episode-asset-handle"
      />
    </div>
  );
});

export const GroupNode = memo(function GroupNode({ data }: NodeProps<Node<GroupNodeData>>) {
  const { t } = useTranslation();
  const { group } = data;
  const title = groupTitle(
    t,
    group.groupLabel,
    group.durationSeconds !== null ? shotSeconds(group.durationSeconds) : null,
  );
  const collapsed = group.prompt.replace(/\s+/g, " ").trim();
  const snippet = collapsed
    ? `${t(`${K}.promptPrefix`)}${collapsed.length > 132 ? `${collapsed.slice(0, 132)}...` : collapsed}`
    : group.promptStatus === "pending"
      ? t(`${K}.targetPromptPending`)
      : t(`${K}.promptMissing`);
  return (
    <div
      data-episode-video-target-group-id={group.id}
      data-active={data.active ? "true" : undefined}
      data-testid="episode-group-node"
      data-group-label={group.groupLabel}
      role="button"
      tabIndex={0}
      aria-label={t(`${K}.openGroup`, { group: group.groupLabel })}
      onClick={() => data.onSelect(group)}
      onKeyDown={(event) => (event.key === "Enter" || event.key === " ") && data.onSelect(group)}
      className={`flex flex-col gap-2 rounded-xl border-2 bg-card p-3 text-card-foreground shadow-sm ${
        data.active ? "border-primary" : "border-border"
      } ${data.muted ? "opacity-50" : ""}`}
      style={{ width: GROUP_WIDTH, height: groupHeight(group.shots.length) }}
    >
      <Handle type="target" position={Position.Left} className="!h-10 !w-2 !rounded-sm !border-0 !bg-primary/60" />
      <Handle type="source" position={Position.Right} isConnectable={false} className={HIDDEN_HANDLE} />
      <h4 className="truncate text-sm font-semibold">{title}</h4>
      <div className="aspect-video w-full shrink-0 overflow-hidden rounded-md">
        {group.video ? (
          <CanvasMedia media={group.video} projectPath={data.projectPath} videoMode="thumbnail" />
        ) : (
          <div className="grid size-full place-items-center bg-muted text-sm text-muted-foreground">
            {t(`${K}.noGroupVideo`)}
          </div>
        )}
      </div>
      <p className="line-clamp-6 text-xs leading-relaxed text-muted-foreground" data-testid="episode-group-prompt">
        {snippet}
      </p>
      <div className="nodrag nopan mt-auto" onClick={(event) => event.stopPropagation()}>
        <SupplementShotPicker group={group} onOpenSupplement={(shots) => data.onOpenSupplement?.(group, shots)} />
      </div>
    </div>
  );
});

export const LabelNode = memo(function LabelNode({ id, data }: NodeProps<Node<LabelNodeData>>) {
  return (
    <div
      className="flex min-h-7 items-center text-sm font-semibold text-muted-foreground"
      style={{ width: data.width }}
      data-testid={id}
    >
      {data.text}
    </div>
  );
});

/** The pill left of the active group with its number of references. */
export const SummaryNode = memo(function SummaryNode({ data }: NodeProps<Node<LabelNodeData>>) {
  return (
    <div
      className="flex h-6 items-center justify-center truncate rounded-full border border-primary bg-primary/10 px-2 text-[11px] font-medium text-primary"
      style={{ width: data.width }}
      data-testid="episode-summary-pill"
    >
      {data.text}
    </div>
  );
});

export const episodeNodeTypes = {
  asset: AssetNode,
  group: GroupNode,
  label: LabelNode,
  summary: SummaryNode,
  supplement: SupplementNode,
};
