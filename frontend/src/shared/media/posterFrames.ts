// The page-wide parts of video poster frames: which times of a video to try,
// whether a frame is too dark to show, the cache of captured stills, and the
// queue that lets only two videos load for capture at a time.

export const POSTER_MAX_SIDE = 768;
export const POSTER_JPEG_QUALITY = 0.86;
export const SEEK_TOLERANCE_S = 0.05;
export const CAPTURE_TIMEOUT_MS = 7000;
export const POSTER_CACHE_SIZE = 200;
export const CAPTURE_CONCURRENCY = 2;

/** The times (s) to try for a still, best first: early but past a fade-in, then further in. */
export function candidateTimes(duration: number): number[] {
  if (!Number.isFinite(duration) || duration <= 0) return [0];
  const end = Math.max(0, duration - SEEK_TOLERANCE_S);
  const wanted = [
    Math.min(0.7, end),
    Math.min(Math.max(0.1 * duration, 0.1), end),
    Math.min(1.5, end),
    Math.min(0.25 * duration, end),
    Math.min(0.5 * duration, end),
  ];
  const kept: number[] = [];
  for (const time of wanted) {
    if (!Number.isFinite(time) || time < 0) continue;
    if (kept.some((k) => Math.abs(k - time) <= SEEK_TOLERANCE_S + 1e-9)) continue;
    kept.push(time);
  }
  return kept.length > 0 ? kept : [0];
}

const SAMPLES = 400;

/** Whether RGBA pixels are nearly black: dark on average and almost nothing bright (transparent pixels aside). */
export function isBlankFrame(pixels: Uint8ClampedArray): boolean {
  const count = Math.floor(pixels.length / 4);
  const step = Math.max(1, Math.floor(count / SAMPLES));
  let counted = 0;
  let total = 0;
  let bright = 0;
  for (let i = 0; i < count; i += step) {
    const at = i * 4;
    if (pixels[at + 3] < 8) continue;
    const luma = 0.2126 * pixels[at] + 0.7152 * pixels[at + 1] + 0.0722 * pixels[at + 2];
    counted += 1;
    total += luma;
    if (luma > 18) bright += 1;
  }
  if (counted === 0) return true;
  return total / counted < 10 && bright / counted < 0.02;
}

/** The size a still is drawn at: the longest side at most 768 px, never enlarged, each side at least 1 px. */
export function stillSize(width: number, height: number): { width: number; height: number } {
  const scale = Math.min(1, POSTER_MAX_SIDE / Math.max(width, height));
  return { width: Math.max(1, Math.round(width * scale)), height: Math.max(1, Math.round(height * scale)) };
}

type Listener = (still: string) => void;

/** Captured stills by video address, least recently used first out; every view of an address hears of a new still. */
export class PosterFrameCache {
  private readonly stills = new Map<string, string>();
  private readonly listeners = new Map<string, Set<Listener>>();

  constructor(private readonly capacity = POSTER_CACHE_SIZE) {}

  get(src: string): string | undefined {
    const still = this.stills.get(src);
    if (still === undefined) return undefined;
    this.stills.delete(src);
    this.stills.set(src, still);
    return still;
  }

  set(src: string, still: string): void {
    this.stills.delete(src);
    this.stills.set(src, still);
    while (this.stills.size > this.capacity) this.stills.delete(this.stills.keys().next().value as string);
    for (const listener of [...(this.listeners.get(src) ?? [])]) listener(still);
  }

  subscribe(src: string, listener: Listener): () => void {
    let set = this.listeners.get(src);
    if (!set) this.listeners.set(src, (set = new Set()));
    set.add(listener);
    return () => {
      set.delete(listener);
      if (set.size === 0) this.listeners.delete(src);
    };
  }
}

/** A place in the capture queue: `leave` gives it up, waiting or running, once. */
export interface CaptureTicket {
  leave(): void;
}

/** First come, first served: at most `limit` captures load their video at a time. */
export class CaptureQueue {
  private readonly waiting: (() => void)[] = [];
  private running = 0;

  constructor(private readonly limit = CAPTURE_CONCURRENCY) {}

  join(start: () => void): CaptureTicket {
    let state: "waiting" | "running" | "left" = "waiting";
    const begin = () => {
      state = "running";
      this.running += 1;
      start();
    };
    this.waiting.push(begin);
    this.pump();
    return {
      leave: () => {
        if (state === "waiting") {
          const at = this.waiting.indexOf(begin);
          if (at >= 0) this.waiting.splice(at, 1);
        } else if (state === "running") {
          this.running -= 1;
          this.pump();
        }
        state = "left";
      },
    };
  }

  private pump() {
    while (this.running < this.limit && this.waiting.length > 0) this.waiting.shift()!();
  }
}

export const posterFrameCache = new PosterFrameCache();
export const posterCaptureQueue = new CaptureQueue();
