// The nodes of the redraw episode canvas: reference assets, group
// storyboards, groups with their shots and videos, and pickup shots.
import { Handle, Position, type Node, type NodeProps } from "@xyflow/react";
import { CircleCheck, CircleX, Clapperboard, Film, ImageIcon, Music, Play } from "lucide-react";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import type { EpisodeGroup, EpisodeShot } from "../../canvas/episodeGroup";
import { CanvasMedia } from "../../canvas/frame";
import type { CanvasMediaRef, EpisodeAsset } from "../../canvas/media";
import type { EpisodeSupplement } from "../../canvas/supplement/cards";
import { SupplementCard } from "../../canvas/supplement/SupplementCard";
import { SupplementShotPicker } from "../../canvas/supplement/SupplementShotPicker";
import { DisconnectAssetButton, NewerThanPromptBadge } from "../../canvas/nodes/AssetLinkControls";
import { groupTitle } from "../../canvas/nodes/groupTitle";
import { Spinner } from "../../shared/ui/Spinner";
import { storyboardStateOf } from "./model/canvasActions";
import { Tooltip } from "../../shared/ui/Tooltip";

const K = "agent.desktop.skillCanvas";
const E = `${K}.redrawEpisodeCanvas`;
const KIND_ICON = { audio: Music, video: Film, image: ImageIcon };

export type LabelNode = Node<{ title: string; count?: number; region?: boolean; width: number }, "episodeLabel">;
export function EpisodeLabelNode({ data }: NodeProps<LabelNode>) {
  return (
    <p
      className={`truncate font-semibold text-foreground ${data.region ? "text-sm text-muted-foreground" : "text-xl"}`}
      style={{ width: data.width }}
      data-testid={data.region ? "redraw-episode-region-label" : "redraw-episode-label"}
    >
      {data.title} {data.count !== undefined ? <span className="text-muted-foreground">{data.count}</span> : null}
    </p>
  );
}

/** A note where a column has nothing to show, or the selected group's reference count. */
export type NoteNode = Node<{ text: string; pill?: boolean }, "episodeNote">;
export function EpisodeNoteNode({ data }: NodeProps<NoteNode>) {
  return data.pill ? (
    <Tooltip label={data.text}>
      <p
        className="h-6 w-32 truncate rounded-full bg-primary px-2 text-center text-xs leading-6 text-primary-foreground"
        data-testid="redraw-group-summary"
      >
        {data.text}
      </p>
    </Tooltip>
  ) : (
    <p
      className="flex h-[92px] w-[352px] items-center justify-center rounded-lg border border-dashed border-border px-4 text-center text-sm text-muted-foreground"
      data-testid="redraw-episode-note"
    >
      {data.text}
    </p>
  );
}

/** The episode's merged video, kept in the top right corner whatever the view. */
export function FinalVideoCard({
  media,
  projectPath,
  onOpen,
}: {
  media: CanvasMediaRef;
  projectPath: string;
  /** Opens the video in the inspector. */
  onOpen(): void;
}) {
  const { t } = useTranslation();
  const [playing, setPlaying] = useState(false);
  return (
    <section
      className="nodrag nopan absolute top-3 right-3 z-30 flex w-60 flex-col gap-1.5 rounded-lg border border-border bg-card p-2 text-card-foreground shadow-lg"
      aria-label={t(`${E}.finalVideo`)}
      data-testid="redraw-final-video"
    >
      <div className="flex items-center gap-2 text-sm">
        <Clapperboard className="size-4 shrink-0 text-muted-foreground" />
        <span className="flex-1 truncate font-medium">{t(`${E}.finalVideo`)}</span>
        <span className="flex shrink-0 items-center gap-1 text-[11px] text-primary">
          <CircleCheck className="size-3" /> {t(`${E}.finalVideoReady`)}
        </span>
      </div>
      {playing ? (
        <div className="aspect-video overflow-hidden rounded bg-muted">
          <CanvasMedia media={media} projectPath={projectPath} objectFit="contain" videoMode="player" />
        </div>
      ) : (
        <button
          type="button"
          className="aspect-video overflow-hidden rounded bg-muted"
          aria-label={t(`${E}.finalVideo`)}
          data-testid="redraw-final-video-inspect"
          onClick={onOpen}
        >
          <CanvasMedia media={media} projectPath={projectPath} objectFit="contain" videoMode="poster" />
        </button>
      )}
      <div className="flex items-center gap-2">
        <p className="min-w-0 flex-1 truncate text-[11px] text-muted-foreground">{media.name}</p>
        {playing ? null : (
          <button
            type="button"
            className="flex shrink-0 items-center gap-1 rounded-md border border-border px-2 py-0.5 text-xs hover:bg-accent"
            data-testid="redraw-final-video-open"
            onClick={() => setPlaying(true)}
          >
            <Play className="size-3" /> {t(`${E}.openFinalVideo`)}
          </button>
        )}
      </div>
    </section>
  );
}

export type ReferenceNode = Node<
  {
    asset: EpisodeAsset;
    projectPath: string;
    newer: boolean;
    /** Whether a connection may start here. */
    connectable: boolean;
    /** Whether the selected group or storyboard holds this reference. */
    connected: boolean;
    onOpen(): void;
    onDisconnect(): void;
  },
  "episodeReference"
>;
export function EpisodeReferenceNode({ data }: NodeProps<ReferenceNode>) {
  const { asset } = data;
  const kind = asset.kind === "audio" ? "audio" : asset.media?.role === "video" ? "video" : "image";
  const Icon = KIND_ICON[kind];
  return (
    <div
      className={`relative flex h-[178px] w-[192px] flex-col gap-1 rounded-lg border bg-card p-1.5 text-card-foreground ${data.connected ? "border-primary" : "border-border"}`}
      data-testid="redraw-episode-reference"
      data-reference-name={asset.name}
      onClick={data.onOpen}
    >
      <div className="min-h-0 flex-1 overflow-hidden rounded bg-muted">
        <CanvasMedia media={asset.media} projectPath={data.projectPath} videoMode="poster" />
      </div>
      <p className="flex items-center gap-1 truncate text-xs">
        <Icon className="size-3 shrink-0 text-muted-foreground" />
        <span className="truncate">{asset.name}</span>
      </p>
      {data.newer ? (
        <NewerThanPromptBadge className="truncate text-[10px] text-primary" testId="redraw-reference-newer" />
      ) : null}
      {data.connected ? (
        <DisconnectAssetButton testId="redraw-reference-disconnect" onDisconnect={data.onDisconnect} />
      ) : null}
      <Handle
        type="source"
        position={Position.Right}
        isConnectable={data.connectable}
        className="!size-3 !bg-primary"
        data-testid="redraw-reference-handle"
      />
    </div>
  );
}

export type StoryboardNode = Node<
  {
    group: EpisodeGroup;
    projectPath: string;
    selected: boolean;
    onToggleVideo(): void;
    onGenerate(): void;
    onOpen(): void;
  },
  "episodeStoryboard"
>;
export function EpisodeStoryboardNode({ data }: NodeProps<StoryboardNode>) {
  const { t } = useTranslation();
  const board = data.group.storyboard!;
  const state = storyboardStateOf(board.status);
  const footer = state === "failed" && board.taskNo ? board.taskNo : board.model || data.group.groupLabel;
  return (
    <div
      className={`flex h-[250px] w-[320px] flex-col gap-1.5 rounded-lg border bg-card p-2 text-card-foreground ${data.selected ? "border-primary" : "border-border"}`}
      data-testid="redraw-storyboard-node"
      data-group={board.group}
      onClick={data.onOpen}
    >
      <Handle type="target" position={Position.Left} className="!size-3" />
      <div className="flex items-center gap-2 text-sm">
        <span className="flex-1 truncate font-medium">{t(`${E}.groupStoryboard`, { group: board.group })}</span>
        {board.media ? (
          <Tooltip label={t(`${E}.usedForVideoHint`)}>
            <button
              type="button"
              className="nodrag rounded-md border border-border px-1.5 py-0.5 text-[11px] aria-pressed:border-primary aria-pressed:text-primary"
              aria-pressed={board.usedForVideo}
              data-testid="redraw-storyboard-video-toggle"
              onClick={(event) => {
                event.stopPropagation();
                data.onToggleVideo();
              }}
            >
              {t(`${E}.usedForVideo`)}
            </button>
          </Tooltip>
        ) : null}
      </div>
      <div className="relative grid min-h-0 flex-1 place-items-center overflow-hidden rounded bg-muted text-xs text-muted-foreground">
        {board.media ? (
          <CanvasMedia media={board.media} projectPath={data.projectPath} objectFit="contain" />
        ) : state === "generating" ? (
          <span className="flex items-center gap-1">
            <Spinner className="size-3" /> {t(`${E}.storyboardGenerating`)}
          </span>
        ) : state === "failed" ? (
          <span className="flex items-center gap-1 text-destructive">
            <CircleX className="size-3.5" /> {t(`${E}.storyboardFailed`)}
          </span>
        ) : (
          <button
            type="button"
            className="nodrag rounded-md border border-border px-2 py-1 hover:bg-accent"
            onClick={(event) => {
              event.stopPropagation();
              data.onGenerate();
            }}
          >
            {t(`${E}.generateStoryboard`)}
          </button>
        )}
        {board.media && state === "generating" ? (
          <span className="absolute inset-0 grid place-items-center bg-black/40 text-white">
            <Spinner className="size-4" />
          </span>
        ) : null}
      </div>
      <p className="truncate text-[11px] text-muted-foreground">{footer}</p>
    </div>
  );
}

export type GroupNode = Node<
  {
    group: EpisodeGroup;
    projectPath: string;
    selected: boolean;
    /** What the group's shots need; the node grows past it when its content does. */
    minHeight: number;
    onOpenSupplement(shots: EpisodeShot[]): void;
    onSelect(): void;
    onOpenVideo(): void;
    onOpenSourceVideo(): void;
  },
  "episodeGroup"
>;
export function EpisodeGroupNode({ data }: NodeProps<GroupNode>) {
  const { t } = useTranslation();
  const { group } = data;
  // The plan's length as it stands in the file; a length of 0 is none.
  const title = groupTitle(t, group.groupLabel, group.durationSeconds || null);
  return (
    <div
      className={`flex w-[352px] flex-col gap-2 rounded-lg border bg-card p-2 text-card-foreground ${data.selected ? "border-primary" : "border-border"}`}
      style={{ minHeight: data.minHeight }}
      data-testid="redraw-group-node"
      data-group={group.groupLabel}
      onClick={data.onSelect}
    >
      <Handle type="target" position={Position.Left} className="!size-3" />
      <p className="truncate text-sm font-medium">{title}</p>
      <p className="line-clamp-3 text-xs text-muted-foreground" data-testid="redraw-group-prompt">
        {group.prompt
          ? `${t(`${K}.episodeCanvas.promptPrefix`)}${group.prompt}`
          : t(`${K}.episodeCanvas.promptMissing`)}
      </p>
      <button
        type="button"
        className="aspect-video overflow-hidden rounded bg-muted"
        aria-label={t(`${K}.episodeCanvas.groupVideo`)}
        data-testid="redraw-group-video"
        onClick={(event) => {
          event.stopPropagation();
          data.onOpenVideo();
        }}
      >
        <CanvasMedia media={group.video} projectPath={data.projectPath} videoMode="poster" />
      </button>
      {group.sourceVideo ? (
        <button
          type="button"
          className="flex items-center gap-2 rounded-md border border-border p-1 text-left text-xs hover:bg-accent"
          data-testid="redraw-group-source-video"
          onClick={(event) => {
            event.stopPropagation();
            data.onOpenSourceVideo();
          }}
        >
          <span className="aspect-video w-20 shrink-0 overflow-hidden rounded bg-muted">
            <CanvasMedia media={group.sourceVideo} projectPath={data.projectPath} videoMode="poster" />
          </span>
          <span className="truncate text-muted-foreground">{t(`${E}.sourceVideo`)}</span>
        </button>
      ) : null}
      <SupplementShotPicker group={group} onOpenSupplement={data.onOpenSupplement} />
      <Handle type="source" position={Position.Right} className="!opacity-0" />
    </div>
  );
}

export type PickupNode = Node<
  { cards: EpisodeSupplement[]; projectPath: string; onPlay(card: EpisodeSupplement): void },
  "episodePickups"
>;
export function EpisodePickupsNode({ data }: NodeProps<PickupNode>) {
  return (
    <ul
      className="nodrag nopan flex h-[184px] w-[420px] gap-2 overflow-x-auto rounded-lg border border-border bg-card p-2 text-card-foreground"
      data-testid="redraw-pickups-node"
    >
      <Handle type="target" position={Position.Left} className="!opacity-0" />
      {data.cards.map((card) => (
        <SupplementCard key={card.id} supplement={card} projectPath={data.projectPath} onPlay={data.onPlay} />
      ))}
    </ul>
  );
}
