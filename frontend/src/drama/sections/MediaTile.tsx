import { Film, Play } from "lucide-react";
import { useAssetSource } from "../../canvas/frame/useAssetSource";
import { VideoPosterFrame } from "../../shared/media/VideoPosterFrame";
import { Tooltip } from "../../shared/ui/Tooltip";

/** A tile of a video or picture of the project, opening it on a click. */
export function MediaTile({
  projectPath,
  path,
  label,
  kind,
  actionLabel,
  onOpen,
}: {
  projectPath: string;
  path: string;
  label: string;
  actionLabel?: string;
  kind: "video" | "image";
  onOpen(): void;
}) {
  const src = useAssetSource(projectPath, path, "", true);
  // An episode holds dozens of clips waiting for their turn to be captured; a
  // still mark costs nothing per frame, where dozens of spinners would make
  // every frame of the panel repaint and re-layer them.
  const mark = (
    <span className="flex h-full w-full items-center justify-center text-muted-foreground">
      <Film className="size-6" />
    </span>
  );
  return (
    <Tooltip label={path}>
      <button
        type="button"
        onClick={onOpen}
        aria-label={actionLabel}
        data-path={path}
        className="flex w-full min-w-0 flex-col gap-1 rounded-md border border-border p-1 text-left hover:bg-accent"
      >
        <div className="relative aspect-video w-full overflow-hidden rounded bg-muted">
          {src && kind === "video" ? (
            <VideoPosterFrame
              src={src}
              name={label}
              // A clip that cannot be read shows the mark too, not a second live video element.
              failureFallback={mark}
              loadingIndicator={mark}
              posterOverlay={
                <span className="absolute inset-0 flex items-center justify-center">
                  <Play className="size-6 rounded-full bg-black/50 p-1 text-white" />
                </span>
              }
            />
          ) : src ? (
            <img src={src} alt={label} className="h-full w-full object-cover" draggable={false} />
          ) : null}
        </div>
        <span className="truncate text-xs">{label}</span>
      </button>
    </Tooltip>
  );
}
