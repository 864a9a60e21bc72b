import { X } from "lucide-react";
import { useTranslation } from "react-i18next";
import { CanvasMedia } from "../../shared/canvas/frame";
import type { CanvasMediaRef } from "../../shared/canvas/media";

const K = "agent.desktop.skillCanvas.episodeCanvas";

/** A pickup-shot video played over the canvas. */
export function SupplementPlayer({
  title,
  media,
  projectPath,
  onClose,
}: {
  title: string;
  media: CanvasMediaRef;
  projectPath: string;
  onClose(): void;
}) {
  const { t } = useTranslation();
  return (
    <div
      className="nodrag nopan absolute inset-x-4 top-16 z-40 mx-auto flex max-w-2xl flex-col rounded-lg border border-border bg-popover shadow-xl"
      role="dialog"
      aria-label={t(`${K}.supplementVideoViewerLabel`)}
      data-testid="episode-supplement-player"
      onKeyDown={(event) => event.key === "Escape" && onClose()}
    >
      <div className="flex items-center gap-2 border-b border-border px-3 py-2">
        <h3 className="flex-1 truncate text-sm font-medium">{title}</h3>
        <button
          type="button"
          className="grid size-7 place-items-center rounded-md text-muted-foreground hover:bg-accent"
          aria-label={t(`${K}.closeSupplementVideo`)}
          title={t(`${K}.closeSupplementVideo`)}
          onClick={onClose}
        >
          <X className="size-4" />
        </button>
      </div>
      <div className="aspect-video w-full overflow-hidden rounded-b-lg bg-black">
        <CanvasMedia media={media} projectPath={projectPath} objectFit="contain" videoMode="player" />
      </div>
    </div>
  );
}
