import { AudioLines, Film, ImageIcon, Play } from "lucide-react";
import { useRef, useState, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import { VideoPosterFrame } from "../../shared/media/VideoPosterFrame";
import { isAudioPath, isImagePath, isVideoPath, type CanvasMediaRef } from "../media";
import { useNearViewport } from "./nearViewport";
import { mediaVersion, useAssetSource } from "./useAssetSource";

export interface CanvasMediaProps {
  media: CanvasMediaRef | null | undefined;
  projectPath: string;
  fallbackIcon?: ReactNode;
  objectFit?: "cover" | "contain";
  videoMode?: "player" | "thumbnail" | "poster";
  audioMode?: "player" | "summary";
  testId?: string;
  children?: ReactNode;
}

const stop = (event: { stopPropagation(): void }) => event.stopPropagation();

/**
 * A picture, video or audio file inside a canvas node. Nothing is requested
 * until the node is near the visible area; videos stand in as their poster
 * (or a captured frame) unless shown as a player.
 */
export function CanvasMedia({
  media,
  projectPath,
  fallbackIcon,
  objectFit = "cover",
  videoMode = "player",
  audioMode = "summary",
  testId,
  children,
}: CanvasMediaProps) {
  const { t } = useTranslation();
  const box = useRef<HTMLDivElement>(null);
  const near = useNearViewport(box);
  const path = media?.path ?? "";
  const image = isImagePath(path);
  const video = isVideoPath(path);
  const audio = isAudioPath(path);
  const dataUrl = image ? media?.thumbnailDataUrl || null : null;
  const fileSource = useAssetSource(
    projectPath,
    (image && !dataUrl) || video || (audio && audioMode === "player") ? path : null,
    media ? mediaVersion(media) : "",
    near,
  );
  const posterSource = useAssetSource(
    projectPath,
    video && !media?.thumbnailDataUrl ? (media?.thumbnailPath ?? null) : null,
    media ? `${media.thumbnailPath}|${media.thumbnailSize ?? ""}|${media.thumbnailModifiedAt ?? ""}` : "",
    near,
  );
  const [failed, setFailed] = useState(false);
  // A picture that cannot be loaded shows the fallback icon, not a broken image.
  const [brokenSource, setBrokenSource] = useState<string | null>(null);
  const fit = objectFit === "contain" ? "object-contain" : "object-cover";
  const poster = video ? media?.thumbnailDataUrl || posterSource : null;
  const fallback = fallbackIcon ?? (video ? <Film /> : audio ? <AudioLines /> : <ImageIcon />);

  let body: ReactNode;
  const picture = image ? (dataUrl ?? fileSource) : video && videoMode !== "player" ? poster : null;
  if (picture && picture !== brokenSource) {
    body = (
      <img
        src={picture}
        alt={media?.name ?? ""}
        loading="lazy"
        draggable={false}
        className={`size-full ${fit}`}
        onError={() => setBrokenSource(picture)}
      />
    );
  } else if (video && fileSource && videoMode !== "player") {
    body = <VideoPosterFrame src={fileSource} name={media?.name ?? ""} className={`size-full ${fit}`} />;
  } else if (video && fileSource) {
    body = (
      <div className="relative size-full" onPointerDown={stop} onClick={stop} onKeyDown={stop}>
        <video
          src={fileSource}
          poster={poster ?? undefined}
          controls
          playsInline
          preload="metadata"
          className={`size-full ${fit}`}
          onError={() => setFailed(true)}
        />
        {failed ? (
          <div className="absolute inset-0 grid place-items-center bg-black/60 p-2 text-center text-xs text-white">
            {t("agent.desktop.skillCanvas.assetCanvas.videoPlaybackFailed")}
          </div>
        ) : null}
      </div>
    );
  } else if (audio && audioMode === "player" && fileSource) {
    body = <audio src={fileSource} controls className="w-full" onPointerDown={stop} />;
  } else if (audio) {
    body = (
      <div className="flex size-full items-center gap-2 px-3 text-sm text-muted-foreground">
        <AudioLines className="size-4 shrink-0" />
        <span className="truncate">{media?.name}</span>
      </div>
    );
  } else {
    body = <div className="grid size-full place-items-center text-muted-foreground [&>svg]:size-6">{fallback}</div>;
  }

  return (
    <div ref={box} className="relative size-full overflow-hidden bg-muted/60" data-testid={testId}>
      {body}
      {video && videoMode === "thumbnail" ? (
        <Play className="pointer-events-none absolute right-2 bottom-2 size-5 rounded-full bg-black/50 p-1 text-white" />
      ) : null}
      {children}
    </div>
  );
}
