import { Handle, Position, type Node, type NodeProps } from "@xyflow/react";
import { AudioLines, Check, ImageUp, Images, LoaderCircle, PencilLine, RefreshCw, X } from "lucide-react";
import { memo, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { CanvasMedia, ResizeHandles, type MediaResize, type MediaSize } from "../../canvas/frame";
import type { CanvasMediaRef } from "../../canvas/media";
import { CHARACTER_NODE } from "./assetLayout";
import { HIDDEN_HANDLE } from "./lineEnds";
import { Tooltip } from "../../shared/ui/Tooltip";

const K = "agent.desktop.skillCanvas.assetCanvas";

type Shared = {
  projectPath: string;
  resize: MediaResize;
  sizes: Record<string, MediaSize>;
  busy: boolean;
  error: string;
  highlighted: boolean;
  onOpen(media: CanvasMediaRef | null, label: string, slot: string): void;
};
export type CharacterNodeData = Shared & {
  name: string;
  /** Brings the card into view and highlights it. */
  onFocus(): void;
  slots: { slot: string; label: string; media: CanvasMediaRef | null }[];
  /** Opens the inspector on the main image; absent without one. */
  onOpenMain?(): void;
  onRename(newName: string): void;
  onUploadMain(): void;
  onUploadTurnaround(): void;
  onUploadAudio(): void;
};
export type PlaceNodeData = Shared & {
  name: string;
  meta: string;
  media: CanvasMediaRef | null;
  width: number;
  height: number;
  testId: string;
  onUpload?(): void;
};

/** A voice: its label and a player. */
function VoiceStrip({
  media,
  label,
  slot,
  data,
}: {
  media: CanvasMediaRef;
  label: string;
  slot: string;
  data: Shared;
}) {
  return (
    <div
      className="flex items-center gap-2 rounded-md border border-border px-2 py-1"
      data-testid={`asset-media-${slot}`}
    >
      <button
        type="button"
        className="nodrag shrink-0 rounded px-1.5 py-0.5 text-xs font-medium hover:bg-accent"
        onClick={() => data.onOpen(media, label, slot)}
      >
        {label}
      </button>
      <div className="nodrag nopan h-8 min-w-0 flex-1">
        <CanvasMedia media={media} projectPath={data.projectPath} audioMode="player" />
      </div>
    </div>
  );
}

function MediaBox({
  media,
  label,
  slot,
  data,
  className,
}: {
  media: CanvasMediaRef | null;
  label: string;
  slot: string;
  data: Shared;
  className: string;
}) {
  const size = media ? data.sizes[media.id] : undefined;
  const resizable = media && media.role !== "voice";
  return (
    <div
      data-asset-canvas-node
      className={`relative shrink-0 overflow-hidden rounded-md border border-border ${size ? "" : className}`}
      style={size ? { width: size.width, height: size.height } : undefined}
    >
      <button
        type="button"
        className="block size-full"
        onClick={() => data.onOpen(media, label, slot)}
        aria-label={label}
        data-testid={`asset-media-${slot}`}
      >
        <CanvasMedia media={media} projectPath={data.projectPath} videoMode="poster" objectFit="cover" />
      </button>
      <span className="pointer-events-none absolute top-1 left-1 rounded bg-black/55 px-1.5 py-0.5 text-[11px] text-white">
        {label}
      </span>
      {resizable ? <ResizeHandles mediaId={media.id} resize={data.resize} /> : null}
    </div>
  );
}

function Frame({
  data,
  children,
  className,
  style,
  testId,
}: {
  data: Shared;
  children: ReactNode;
  className: string;
  style: React.CSSProperties;
  testId: string;
}) {
  return (
    <div
      className={`flex flex-col gap-2 rounded-xl border bg-card p-3 text-card-foreground shadow-sm ${data.highlighted ? "border-primary ring-2 ring-primary/40" : "border-border"} ${className}`}
      style={style}
      data-testid={testId}
    >
      {children}
      {data.error ? (
        <p className="text-xs text-destructive" role="alert">
          {data.error}
        </p>
      ) : null}
    </div>
  );
}

const iconButton =
  "nodrag grid size-7 place-items-center rounded-md text-muted-foreground hover:bg-accent hover:text-foreground disabled:opacity-40";

export const CharacterNode = memo(function CharacterNode({ data, targetPosition }: NodeProps<Node<CharacterNodeData>>) {
  const { t } = useTranslation();
  // The name being typed while renaming; null outside edit mode.
  const [draft, setDraft] = useState<string | null>(null);
  const finishRename = () => {
    const next = (draft ?? "").trim();
    setDraft(null);
    if (next && next !== data.name) data.onRename(next);
  };
  return (
    <Frame
      data={data}
      className=""
      style={{ width: CHARACTER_NODE.width, minHeight: CHARACTER_NODE.height }}
      testId="character-asset-node"
    >
      <Handle type="target" position={targetPosition ?? Position.Top} isConnectable={false} className={HIDDEN_HANDLE} />
      <header className="flex items-center gap-2">
        {draft === null ? (
          <h4 className="min-w-0 flex-1 truncate font-semibold">
            <button
              type="button"
              className="nodrag max-w-full truncate rounded px-1 text-left hover:bg-accent"
              onClick={data.onFocus}
              data-testid="character-name"
            >
              {data.name}
            </button>
          </h4>
        ) : (
          <form
            className="flex min-w-0 flex-1 items-center gap-1"
            onSubmit={(event) => {
              event.preventDefault();
              finishRename();
            }}
          >
            <input
              className="nodrag h-7 min-w-0 flex-1 rounded border border-border bg-background px-2 text-sm outline-none focus:ring-1 focus:ring-ring"
              value={draft}
              autoFocus
              onChange={(event) => setDraft(event.target.value)}
              onKeyDown={(event) => {
                if (event.key === "Escape") setDraft(null);
              }}
              aria-label={t(`${K}.renameInput`)}
              data-testid="character-rename-input"
            />
            <Tooltip label={t("common.confirm")}>
              <button type="submit" className={iconButton} aria-label={t("common.confirm")}>
                <Check className="size-4" />
              </button>
            </Tooltip>
            <Tooltip label={t("common.cancel")}>
              <button
                type="button"
                className={iconButton}
                onClick={() => setDraft(null)}
                aria-label={t("common.cancel")}
              >
                <X className="size-4" />
              </button>
            </Tooltip>
          </form>
        )}
        {data.busy ? <LoaderCircle className="size-4 animate-spin text-muted-foreground" /> : null}
        {(
          [
            ["renameCharacter", PencilLine, () => setDraft(data.name), "character-rename"],
            ["uploadMain", ImageUp, data.onUploadMain, "character-upload-main"],
            ["uploadTurnaround", Images, data.onUploadTurnaround, "character-upload-turnaround"],
            ["uploadAudio", AudioLines, data.onUploadAudio, "character-upload-audio"],
            ["refreshCharacter", RefreshCw, data.onOpenMain, "character-open-main"],
          ] as const
        ).map(([key, Icon, onClick, testId]) => (
          <Tooltip key={key} label={t(`${K}.${key}`)}>
            <button
              type="button"
              className={iconButton}
              disabled={data.busy || !onClick}
              onClick={onClick}
              aria-label={t(`${K}.${key}`)}
              data-testid={testId}
            >
              <Icon className="size-4" />
            </button>
          </Tooltip>
        ))}
      </header>
      <div className="flex items-start gap-3">
        {data.slots
          .filter(({ slot }) => slot !== "voice")
          .map(({ slot, label, media }) => (
            <MediaBox key={slot} media={media} label={label} slot={slot} data={data} className="aspect-[4/3] w-72" />
          ))}
      </div>
      {data.slots
        .filter(({ slot, media }) => slot === "voice" && media)
        .map(({ slot, label, media }) => (
          <VoiceStrip key={slot} media={media!} label={label} slot={slot} data={data} />
        ))}
    </Frame>
  );
});

export const PlaceNode = memo(function PlaceNode({ data, sourcePosition }: NodeProps<Node<PlaceNodeData>>) {
  const { t } = useTranslation();
  return (
    <Frame data={data} className="" style={{ width: data.width, minHeight: data.height }} testId={data.testId}>
      <Handle
        type="source"
        position={sourcePosition ?? Position.Right}
        isConnectable={false}
        className={HIDDEN_HANDLE}
      />
      <header className="flex items-center gap-2">
        <Tooltip label={data.name}>
          <h4 className="min-w-0 flex-1 truncate text-sm font-medium">{data.name}</h4>
        </Tooltip>
        {data.meta ? <span className="text-xs text-muted-foreground">{data.meta}</span> : null}
        {data.busy ? <LoaderCircle className="size-4 animate-spin text-muted-foreground" /> : null}
        {data.onUpload ? (
          <Tooltip label={t(`${K}.uploadAssetReference`)}>
            <button
              type="button"
              className={iconButton}
              disabled={data.busy}
              onClick={data.onUpload}
              aria-label={t(`${K}.uploadAssetReference`)}
              data-testid="asset-upload-reference"
            >
              <ImageUp className="size-4" />
            </button>
          </Tooltip>
        ) : null}
      </header>
      <MediaBox media={data.media} label={data.name} slot="image" data={data} className="aspect-video w-full" />
    </Frame>
  );
});

export type SectionNodeData = { title: string; empty: string };
export const SectionNode = memo(function SectionNode({ data }: NodeProps<Node<SectionNodeData>>) {
  return (
    <div className="flex w-[520px] flex-col justify-end gap-1" style={{ height: data.empty ? 170 : 70 }}>
      <h3 className="text-lg font-semibold">{data.title}</h3>
      {data.empty ? <p className="text-sm text-muted-foreground">{data.empty}</p> : null}
    </div>
  );
});

export const assetNodeTypes = { character: CharacterNode, place: PlaceNode, section: SectionNode };
