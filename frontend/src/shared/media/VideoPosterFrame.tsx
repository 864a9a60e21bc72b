import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { Spinner } from "../ui/Spinner";
import {
  CAPTURE_TIMEOUT_MS,
  candidateTimes,
  isBlankFrame,
  POSTER_JPEG_QUALITY,
  posterCaptureQueue,
  posterFrameCache,
  SEEK_TOLERANCE_S,
  stillSize,
  type CaptureTicket,
} from "./posterFrames";

export interface VideoPosterFrameProps {
  src: string;
  name: string;
  className?: string;
  captureClassName?: string;
  captureAriaHidden?: boolean;
  failureFallback?: ReactNode;
  loadingIndicator?: ReactNode;
  posterOverlay?: ReactNode;
  preload?: "none" | "metadata" | "auto";
}

const DEFAULT_CLASS = "h-full w-full object-cover";

/**
 * A still picture of a video instead of a live player: the video loads muted
 * in the background (two at a time across the page), a frame that is not
 * nearly black is drawn into a small JPEG, and every later view of the same
 * video shows it at once.
 */
export function VideoPosterFrame(props: VideoPosterFrameProps) {
  // A new address is a new capture with fresh state.
  return <PosterCapture key={props.src} {...props} />;
}

/** Frees a media element's decoder and connection once React has let go of it. */
function releaseVideo(video: HTMLVideoElement) {
  setTimeout(() => {
    video.pause();
    video.removeAttribute("src");
    video.load();
  }, 0);
}

// One function for every render: React calls its cleanup only when the element goes.
const releasingRef = (video: HTMLVideoElement | null) => (video ? () => releaseVideo(video) : undefined);

function PosterCapture({
  src,
  name,
  className = DEFAULT_CLASS,
  captureClassName = "",
  captureAriaHidden = false,
  failureFallback,
  loadingIndicator = <Spinner className="size-4 text-muted-foreground" />,
  posterOverlay,
  preload = "metadata",
}: VideoPosterFrameProps) {
  const [still, setStill] = useState<string | null>(() => posterFrameCache.get(src) ?? null);
  const [allowed, setAllowed] = useState(still !== null);
  const [failed, setFailed] = useState(false);
  const video = useRef<HTMLVideoElement | null>(null);
  const ticket = useRef<CaptureTicket | null>(null);
  const candidates = useRef<number[] | null>(null);
  const next = useRef(0);
  const pendingSeek = useRef<number | null>(null);
  const hasStill = useRef(still !== null);

  // Stable, so a re-render never detaches (and so empties) the capturing element.
  const captureRef = useCallback((element: HTMLVideoElement | null) => {
    video.current = element;
    return element ? () => releaseVideo(element) : undefined;
  }, []);

  const leaveQueue = useCallback(() => {
    ticket.current?.leave();
    ticket.current = null;
  }, []);

  useEffect(() => {
    const unsubscribe = posterFrameCache.subscribe(src, (captured) => {
      hasStill.current = true;
      setStill(captured);
      leaveQueue();
    });
    if (!hasStill.current) ticket.current = posterCaptureQueue.join(() => setAllowed(true));
    return () => {
      unsubscribe();
      leaveQueue();
    };
  }, [src, leaveQueue]);

  const fail = useCallback(() => {
    leaveQueue();
    if (!hasStill.current) setFailed(true);
  }, [leaveQueue]);

  useEffect(() => {
    if (!allowed || still !== null || failed) return;
    const timer = setTimeout(fail, CAPTURE_TIMEOUT_MS);
    return () => clearTimeout(timer);
  }, [allowed, still, failed, fail]);

  // "stored": a still exists now; "waiting": a blank frame sent the video to the next time; "none": nothing drawn.
  const capture = (acceptBlank: boolean): "stored" | "waiting" | "none" | "failed" => {
    const v = video.current;
    if (hasStill.current || !v || v.videoWidth === 0 || v.videoHeight === 0) return "none";
    try {
      const size = stillSize(v.videoWidth, v.videoHeight);
      const canvas = document.createElement("canvas");
      canvas.width = size.width;
      canvas.height = size.height;
      const context = canvas.getContext("2d", { willReadFrequently: true });
      if (!context) throw new Error("no 2D drawing context");
      context.drawImage(v, 0, 0, size.width, size.height);
      if (!acceptBlank && isBlankFrame(context.getImageData(0, 0, size.width, size.height).data) && seekNext())
        return "waiting";
      const jpeg = canvas.toDataURL("image/jpeg", POSTER_JPEG_QUALITY);
      posterFrameCache.set(src, jpeg);
      return "stored";
    } catch {
      fail();
      return "failed";
    }
  };

  // Moves to the next candidate time; false when none is left.
  const seekNext = (): boolean => {
    const list = candidates.current ?? [];
    const v = video.current;
    if (!v || next.current >= list.length) return false;
    const time = list[next.current++];
    const last = next.current >= list.length;
    if (time === 0 || Math.abs(v.currentTime - time) <= SEEK_TOLERANCE_S) {
      capture(last);
      return true;
    }
    pendingSeek.current = time;
    try {
      v.currentTime = time;
    } catch {
      fail();
    }
    return true;
  };

  const onLoadedMetadata = () => {
    candidates.current = candidateTimes(video.current?.duration ?? NaN);
    next.current = 0;
    if (!seekNext()) capture(true);
  };

  const onSeeked = () => {
    pendingSeek.current = null;
    const last = next.current >= (candidates.current?.length ?? 0);
    if (capture(last) === "none" && !seekNext()) fail();
  };

  const onLoadedData = () => {
    if (hasStill.current || pendingSeek.current !== null) return;
    if (!candidates.current) return onLoadedMetadata();
    if (capture(false) === "none" && !seekNext()) fail();
  };

  if (still !== null)
    return (
      <>
        <img src={still} alt={name} draggable={false} className={className} data-testid="video-poster-still" />
        {posterOverlay}
      </>
    );
  if (failed)
    return (
      <>
        {failureFallback ?? (
          // An element of its own: the released capture element has no source left.
          <video
            key="fallback"
            ref={releasingRef}
            src={src}
            muted
            playsInline
            preload={preload}
            className={className}
            aria-label={name}
          />
        )}
        {posterOverlay}
      </>
    );
  if (!allowed)
    return (
      <div className={`flex items-center justify-center ${className}`} data-testid="video-poster-waiting">
        {loadingIndicator}
      </div>
    );
  return (
    <>
      <video
        key="capture"
        ref={captureRef}
        src={src}
        // Frames of another origin's video (the shell's media route) can be
        // drawn into the still only when it was loaded with CORS.
        crossOrigin="anonymous"
        muted
        playsInline
        preload={preload}
        className={`${className} ${captureClassName}`}
        aria-hidden={captureAriaHidden || undefined}
        aria-label={captureAriaHidden ? undefined : name}
        data-testid="video-poster-capture"
        onLoadedMetadata={onLoadedMetadata}
        onSeeked={onSeeked}
        onLoadedData={onLoadedData}
        onError={fail}
      />
      {loadingIndicator}
    </>
  );
}
