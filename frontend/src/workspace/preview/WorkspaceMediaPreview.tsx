import { useState } from "react";
import { useTranslation } from "react-i18next";
import { useWorkspaceMediaSource, type WorkspaceMediaSource } from "./useWorkspaceMediaSource";

/** How a picture fits the panel: a tall one fills the height, any other the width. */
function fitClass(size: { width: number; height: number } | null): string {
  if (!size) return "max-h-full max-w-full";
  return size.height > size.width ? "h-full w-auto max-w-full" : "h-auto max-h-full w-full";
}

/** An image, a video or a sound of the workspace, through the asset protocol or the data URL the native side sent. */
export function WorkspaceMediaPreview({
  kind,
  source,
  label,
}: {
  kind: "image" | "video" | "audio";
  source: WorkspaceMediaSource;
  label: string;
}) {
  const { t } = useTranslation();
  const media = useWorkspaceMediaSource(source, true, undefined, kind !== "image");
  const [size, setSize] = useState<{ src: string; width: number; height: number } | null>(null);
  const natural = size && size.src === media.src ? size : null;
  if (!media.isReady) {
    return (
      <p className="m-auto p-4 text-center text-muted-foreground" data-testid="workspace-media-status">
        {media.status === "error"
          ? t("agent.desktop.workspaceMediaLoadFailed")
          : t("agent.desktop.workspaceMediaLoading")}
        {media.status === "error" && media.error ? (
          <span className="mt-1 block break-all text-xs" data-testid="workspace-media-error">
            {media.error}
          </span>
        ) : null}
      </p>
    );
  }
  if (kind === "audio") {
    return (
      <div className="m-auto w-full p-4">
        <audio
          controls
          preload="metadata"
          src={media.src}
          aria-label={label}
          className="w-full"
          data-testid="workspace-audio"
        />
      </div>
    );
  }
  return (
    <div className="flex min-h-0 flex-1 items-center justify-center overflow-hidden">
      {kind === "image" ? (
        <img
          src={media.src}
          alt={label}
          className={`object-contain ${fitClass(natural)}`}
          onLoad={(event) =>
            setSize({
              src: media.src,
              width: event.currentTarget.naturalWidth,
              height: event.currentTarget.naturalHeight,
            })
          }
          data-testid="workspace-image"
        />
      ) : (
        <video
          src={media.src}
          controls
          preload="metadata"
          aria-label={label}
          className={`bg-black object-contain ${fitClass(natural)}`}
          onLoadedMetadata={(event) =>
            setSize({ src: media.src, width: event.currentTarget.videoWidth, height: event.currentTarget.videoHeight })
          }
          data-testid="workspace-video"
        />
      )}
    </div>
  );
}
