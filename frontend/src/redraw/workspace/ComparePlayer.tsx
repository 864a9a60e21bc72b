import { Play } from "lucide-react";
import { useEffect, useRef, useState, type RefObject } from "react";
import { useTranslation } from "react-i18next";
import type { WorkspaceEntry } from "../../bridge";
import { VideoPosterFrame } from "../../shared/media/VideoPosterFrame";
import { Spinner } from "../../shared/ui/Spinner";
import { redrawTextKey, type RedrawTextName } from "./controlParts";
import { useProjectMediaUrl } from "./mediaUrl";
import { Tooltip } from "../../shared/ui/Tooltip";

interface PlayerProps {
  projectPath: string;
  entry: WorkspaceEntry;
  title: string;
  active?: boolean;
  onActivate?(): void;
  videoRef?: RefObject<HTMLVideoElement | null>;
  onStopped?(): void;
  testId?: string;
}

/** A video shown as a still until it is played; then a player with controls. */
export function VideoPlayer({
  projectPath,
  entry,
  title,
  active: controlledActive,
  onActivate,
  videoRef,
  onStopped,
  testId = "redraw-video-player",
}: PlayerProps) {
  const { t } = useTranslation();
  const url = useProjectMediaUrl(projectPath, entry.path, true);
  const [ownActive, setOwnActive] = useState(false);
  const active = controlledActive ?? ownActive;
  const [failed, setFailed] = useState(false);
  const label = t(redrawTextKey("playVideo"), { title });
  return (
    <figure className="flex flex-col gap-1" data-testid={testId} data-path={entry.path}>
      <figcaption className="agent-text-caption flex items-center gap-2">
        <span className="font-medium">{title}</span>
        <Tooltip label={entry.path}>
          <span className="agent-text-meta min-w-0 flex-1 truncate text-muted-foreground">{entry.name}</span>
        </Tooltip>
      </figcaption>
      <div className="relative aspect-video w-full overflow-hidden rounded-md bg-black">
        {url === "failed" || failed ? (
          <p className="agent-text-caption absolute inset-0 flex items-center justify-center p-2 text-center text-white/80">
            {t(redrawTextKey("mediaLoadFailed"))}
          </p>
        ) : !url ? (
          <span className="absolute inset-0 flex items-center justify-center text-white/70">
            <Spinner />
          </span>
        ) : active ? (
          <video
            ref={videoRef}
            src={url}
            controls
            autoPlay={controlledActive === undefined}
            className="h-full w-full object-contain"
            onError={() => setFailed(true)}
            onPause={onStopped}
            onEnded={onStopped}
          />
        ) : (
          <>
            <VideoPosterFrame src={url} name={entry.name} className="h-full w-full object-contain" />
            <Tooltip label={label}>
              <button
                type="button"
                aria-label={label}
                className="absolute inset-0 flex items-center justify-center bg-black/20 text-white hover:bg-black/30"
                onClick={() => (onActivate ? onActivate() : setOwnActive(true))}
              >
                <Play className="size-10 drop-shadow" />
              </button>
            </Tooltip>
          </>
        )}
      </div>
    </figure>
  );
}

/** The source above its redrawn result, playable together from the same moment. */
export function ComparePlayer({
  projectPath,
  source,
  result,
}: {
  projectPath: string;
  source: WorkspaceEntry;
  result: WorkspaceEntry;
}) {
  const { t } = useTranslation();
  const k = (key: RedrawTextName) => t(redrawTextKey(key));
  const [active, setActive] = useState({ source: false, result: false });
  const [syncing, setSyncing] = useState(false);
  const pendingStart = useRef<number | null>(null);
  const sourceVideo = useRef<HTMLVideoElement>(null);
  const resultVideo = useRef<HTMLVideoElement>(null);

  useEffect(() => {
    const start = pendingStart.current;
    const videos = [sourceVideo.current, resultVideo.current];
    if (start === null || !active.source || !active.result || videos.some((v) => !v)) return;
    pendingStart.current = null;
    for (const video of videos as HTMLVideoElement[]) {
      video.currentTime = Number.isFinite(video.duration) ? Math.min(start, video.duration) : start;
      void video.play().catch(() => setSyncing(false));
    }
  }, [active]);

  const playInSync = () => {
    pendingStart.current = sourceVideo.current?.currentTime ?? resultVideo.current?.currentTime ?? 0;
    setSyncing(true);
    setActive({ source: true, result: true });
  };
  const stopSync = () => {
    sourceVideo.current?.pause();
    resultVideo.current?.pause();
    setSyncing(false);
  };
  const stopped = () => setSyncing(false);

  return (
    <div className="flex flex-col gap-3" data-testid="redraw-compare-player">
      <div className="flex items-center gap-2">
        <p className="agent-text-meta min-w-0 flex-1 text-muted-foreground">{k("comparisonDescription")}</p>
        <button
          type="button"
          className="agent-text-caption rounded-md border border-border px-2 py-1 hover:bg-accent"
          onClick={syncing ? stopSync : playInSync}
          data-testid="redraw-sync-play"
        >
          {syncing ? k("syncStop") : k("syncPlay")}
        </button>
      </div>
      <VideoPlayer
        projectPath={projectPath}
        entry={source}
        title={k("sourceVideo")}
        active={active.source}
        onActivate={() => setActive((a) => ({ ...a, source: true }))}
        videoRef={sourceVideo}
        onStopped={stopped}
        testId="redraw-compare-source"
      />
      <VideoPlayer
        projectPath={projectPath}
        entry={result}
        title={k("redrawResult")}
        active={active.result}
        onActivate={() => setActive((a) => ({ ...a, result: true }))}
        videoRef={resultVideo}
        onStopped={stopped}
        testId="redraw-compare-result"
      />
    </div>
  );
}
