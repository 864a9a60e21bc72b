import { Pause, Play, RotateCcw, SkipBack, SkipForward, Volume2, VolumeX } from "lucide-react";
import { useEffect, useRef, useState } from "react";
import { useTranslation } from "react-i18next";
import { useAssetSource } from "../../canvas/frame/useAssetSource";
import { ModalShell } from "../../shared/ui/ModalShell";
import type { VideoClipSummary } from "../model/workspaceModel";
import { clipTime } from "./clipTime";
import { dramaWorkspaceKey as k } from "../../locales";
import { Tooltip } from "../../shared/ui/Tooltip";

export interface PlayerEpisode {
  label: string;
  clips: VideoClipSummary[];
}

/**
 * An episode's clips played back to back. Two video elements take turns: the
 * shown one plays the current clip while the hidden one already loads the
 * next, so at a clip's end the roles swap and playback goes on without a gap.
 */
export function EpisodeClipPlayer({
  episode,
  projectPath,
  open,
  onOpenChange,
}: {
  episode: PlayerEpisode;
  projectPath: string;
  open: boolean;
  onOpenChange(open: boolean): void;
}) {
  const { t } = useTranslation();
  return (
    <ModalShell
      open={open}
      onClose={() => onOpenChange(false)}
      title={t(k("videoClipPlayerTitle"), { episode: episode.label })}
      closeLabel={t(k("videoClipPlayerClose"))}
      className="max-h-[90vh] w-[min(960px,92vw)]"
      testId="episode-clip-player"
    >
      {open ? <PlayerBody key={episode.label} episode={episode} projectPath={projectPath} /> : null}
    </ModalShell>
  );
}

function PlayerBody({ episode, projectPath }: { episode: PlayerEpisode; projectPath: string }) {
  const { t } = useTranslation();
  const clips = episode.clips;
  const [index, setIndex] = useState(0);
  const [active, setActive] = useState<0 | 1>(0);
  const [paused, setPaused] = useState(false);
  const [muted, setMuted] = useState(false);
  const [complete, setComplete] = useState(false);
  const [failed, setFailed] = useState(false);
  const [ready, setReady] = useState(false);
  const [time, setTime] = useState(0);
  const [duration, setDuration] = useState(Number.NaN);
  const videos = [useRef<HTMLVideoElement>(null), useRef<HTMLVideoElement>(null)];
  const clipButtons = useRef<HTMLDivElement>(null);

  // The shown element holds the current clip, the other the next one.
  const slotClip = (slot: 0 | 1) => clips[slot === active ? index : index + 1] ?? null;
  const sources = [
    useAssetSource(projectPath, slotClip(0)?.path ?? null, "", true),
    useAssetSource(projectPath, slotClip(1)?.path ?? null, "", true),
  ];
  const current = clips[index];
  const activeSource = sources[active];

  const goTo = (next: number) => {
    setIndex(next);
    setComplete(false);
    setFailed(false);
    setReady(false);
    setTime(0);
    setDuration(Number.NaN);
  };

  // The current clip plays once its source is ready, unless the user paused.
  useEffect(() => {
    const video = videos[active].current;
    if (!video || !ready || paused || complete) return;
    video.muted = muted;
    video.play().catch(() => setFailed(true));
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready, paused, complete, active, index, activeSource]);

  useEffect(() => {
    for (const ref of videos) if (ref.current) ref.current.muted = muted;
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [muted]);

  useEffect(() => {
    clipButtons.current
      ?.querySelector<HTMLElement>(`[data-clip-index="${index}"]`)
      ?.scrollIntoView?.({ block: "nearest", inline: "nearest" });
  }, [index]);

  const onEnded = () => {
    if (index + 1 >= clips.length) {
      setComplete(true);
      return;
    }
    const nextSlot = active === 0 ? 1 : 0;
    const preloaded = videos[nextSlot].current;
    setActive(nextSlot);
    goTo(index + 1);
    // The preloaded element may already know its length and be able to play.
    if (preloaded) setDuration(preloaded.duration);
    if (preloaded && preloaded.readyState >= 2) setReady(true);
  };

  const restart = () => {
    videos[active].current?.pause();
    if (videos[active].current) videos[active].current.currentTime = 0;
    setPaused(false);
    goTo(0);
    if (index === 0) setReady((videos[active].current?.readyState ?? 0) >= 2);
  };

  const togglePlay = () => {
    const video = videos[active].current;
    if (!video) return;
    if (complete) return restart();
    if (video.paused) {
      setPaused(false);
      video.play().catch(() => setFailed(true));
    } else {
      setPaused(true);
      video.pause();
    }
  };

  const screenText = failed
    ? t(k("videoClipPlayerLoadFailed"))
    : complete
      ? t(k("videoClipPlayerComplete"))
      : !ready
        ? t("agent.desktop.workspaceMediaLoading")
        : null;

  return (
    <div className="flex min-h-0 flex-col gap-2" data-current-index={index} data-complete={complete}>
      <div className="agent-text-meta text-muted-foreground" data-testid="clip-player-progress">
        {t(k("videoClipPlayerProgress"), {
          current: index + 1,
          total: clips.length,
          fileName: current?.fileName ?? "",
        })}
      </div>
      <div className="relative aspect-video w-full overflow-hidden rounded-md bg-black">
        {([0, 1] as const).map((slot) => (
          <video
            key={slot}
            ref={videos[slot]}
            src={sources[slot] ?? undefined}
            data-active={slot === active}
            data-clip-path={slotClip(slot)?.path ?? ""}
            aria-label={t(k("videoClipPlayerVideoLabel"), { episode: episode.label, current: index + 1 })}
            preload="auto"
            playsInline
            className={`absolute inset-0 h-full w-full object-contain ${slot === active ? "" : "invisible"}`}
            onDurationChange={(e) => slot === active && setDuration(e.currentTarget.duration)}
            onCanPlay={() => slot === active && setReady(true)}
            onTimeUpdate={(e) => slot === active && setTime(e.currentTarget.currentTime)}
            onEnded={() => slot === active && onEnded()}
            onError={() => slot === active && setFailed(true)}
          />
        ))}
        {screenText ? (
          <div
            className="absolute inset-0 flex items-center justify-center bg-black/60 text-sm text-white"
            data-testid="clip-player-screen"
          >
            {screenText}
          </div>
        ) : null}
      </div>
      <div className="flex items-center gap-2">
        <IconButton
          label={t(k(paused || complete ? "videoClipPlayerPlay" : "videoClipPlayerPause"))}
          disabled={!ready}
          onClick={togglePlay}
        >
          {paused || complete ? <Play className="size-4" /> : <Pause className="size-4" />}
        </IconButton>
        <input
          type="range"
          min={0}
          max={Number.isFinite(duration) ? duration : 0}
          step={0.01}
          value={Math.min(time, Number.isFinite(duration) ? duration : 0)}
          aria-label={t(k("videoClipPlayerTimeline"))}
          onChange={(e) => {
            const video = videos[active].current;
            if (video) video.currentTime = Number(e.target.value);
            setTime(Number(e.target.value));
          }}
          className="min-w-0 flex-1"
        />
        <span className="agent-text-meta tabular-nums text-muted-foreground">
          {clipTime(time)} / {clipTime(duration)}
        </span>
        <IconButton
          label={t(k(muted ? "videoClipPlayerUnmute" : "videoClipPlayerMute"))}
          onClick={() => setMuted((m) => !m)}
        >
          {muted ? <VolumeX className="size-4" /> : <Volume2 className="size-4" />}
        </IconButton>
        <IconButton label={t(k("videoClipPlayerPrevious"))} disabled={index === 0} onClick={() => goTo(index - 1)}>
          <SkipBack className="size-4" />
        </IconButton>
        <IconButton label={t(k("videoClipPlayerRestart"))} onClick={restart}>
          <RotateCcw className="size-4" />
        </IconButton>
        <IconButton
          label={t(k("videoClipPlayerNext"))}
          disabled={index >= clips.length - 1}
          onClick={() => goTo(index + 1)}
        >
          <SkipForward className="size-4" />
        </IconButton>
      </div>
      <div ref={clipButtons} className="flex gap-1 overflow-x-auto pb-1">
        {clips.map((clip, i) => (
          <button
            key={clip.path}
            type="button"
            data-clip-index={i}
            aria-pressed={i === index}
            aria-label={t(k("videoClipPlayerSelectClip"), { group: clip.groupLabel })}
            onClick={() => goTo(i)}
            className="shrink-0 rounded-md border border-border px-2 py-1 text-xs aria-pressed:border-primary aria-pressed:bg-primary aria-pressed:text-primary-foreground"
          >
            {clip.groupLabel}
          </button>
        ))}
      </div>
    </div>
  );
}

function IconButton({
  label,
  disabled,
  onClick,
  children,
}: {
  label: string;
  disabled?: boolean;
  onClick(): void;
  children: React.ReactNode;
}) {
  return (
    <Tooltip label={label}>
      <button
        type="button"
        aria-label={label}
        disabled={disabled}
        onClick={onClick}
        className="rounded-md p-1.5 hover:bg-accent disabled:opacity-40"
      >
        {children}
      </button>
    </Tooltip>
  );
}
