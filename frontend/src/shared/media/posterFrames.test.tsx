// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import {
  CAPTURE_TIMEOUT_MS,
  CaptureQueue,
  candidateTimes,
  isBlankFrame,
  PosterFrameCache,
  posterFrameCache,
  stillSize,
} from "./posterFrames";
import { VideoPosterFrame } from "./VideoPosterFrame";

afterEach(cleanup);
// jsdom plays no media; releasing a video element calls these.
beforeEach(() => {
  vi.spyOn(HTMLMediaElement.prototype, "pause").mockImplementation(() => undefined);
  vi.spyOn(HTMLMediaElement.prototype, "load").mockImplementation(() => undefined);
});

function pixels(count: number, colour: (i: number) => [number, number, number, number]) {
  const data = new Uint8ClampedArray(count * 4);
  for (let i = 0; i < count; i++) data.set(colour(i), i * 4);
  return data;
}

describe("poster frame choices", () => {
  it.each([
    [0.5, [0.45, 0.1, 0.25]],
    [10, [0.7, 1, 1.5, 2.5, 5]],
    [0.05, [0]],
    [0, [0]],
    [Number.NaN, [0]],
    [Number.POSITIVE_INFINITY, [0]],
  ])("a clip of %s s is tried at %j", (duration, times) => {
    expect(candidateTimes(duration).map((t) => Number(t.toFixed(6)))).toEqual(times);
  });

  const frames: Record<string, Uint8ClampedArray> = {
    black: pixels(10_000, () => [0, 0, 0, 255]),
    "black with 1 % bright pixels": pixels(10_000, (i) => (i < 100 ? [255, 255, 255, 255] : [0, 0, 0, 255])),
    "dark with bright highlights": pixels(10_000, (i) => (i % 10 === 0 ? [200, 200, 200, 255] : [2, 2, 2, 255])),
    "mid grey": pixels(10_000, () => [90, 90, 90, 255]),
    "fully transparent": pixels(10_000, () => [255, 255, 255, 0]),
  };
  it.each([
    ["black", true],
    ["black with 1 % bright pixels", true],
    ["dark with bright highlights", false],
    ["mid grey", false],
    ["fully transparent", true],
  ])("a %s frame is blank: %s", (name, blank) => {
    expect(isBlankFrame(frames[name])).toBe(blank);
  });

  it.each([
    [1920, 1080, 768, 432],
    [100, 50, 100, 50],
    [10_000, 1, 768, 1],
  ])("a %dx%d frame is drawn at %dx%d", (w, h, width, height) => {
    expect(stillSize(w, h)).toEqual({ width, height });
  });
});

describe("poster cache and capture queue", () => {
  it("drops the least recently viewed still past its size and tells every view of a new one", () => {
    const cache = new PosterFrameCache(3);
    for (const src of ["a", "b", "c"]) cache.set(src, `still-${src}`);
    cache.get("a");
    cache.set("d", "still-d");
    expect(["a", "b", "c", "d"].map((src) => cache.get(src) ?? null)).toEqual(["still-a", null, "still-c", "still-d"]);
    const heard = vi.fn();
    const stop = cache.subscribe("e", heard);
    cache.set("e", "still-e");
    stop();
    cache.set("e", "again");
    expect(heard.mock.calls).toEqual([["still-e"]]);
  });

  it("runs two captures at a time, first come first served, and moves on when one leaves", () => {
    const queue = new CaptureQueue(2);
    const started: number[] = [];
    const tickets = Array.from({ length: 5 }, (_, i) => queue.join(() => started.push(i)));
    expect(started).toEqual([0, 1]);
    tickets[3].leave(); // gave up while waiting
    tickets[0].leave();
    tickets[0].leave(); // leaving twice frees one place only
    expect(started).toEqual([0, 1, 2]);
    tickets[1].leave();
    expect(started).toEqual([0, 1, 2, 4]);
  });
});

describe("VideoPosterFrame", () => {
  it("loads only two videos of ten at once; a still captured elsewhere shows at once and frees the place", () => {
    const sources = Array.from({ length: 10 }, (_, i) => `blob:queue-${i}`);
    render(
      <div>
        {sources.map((src) => (
          <VideoPosterFrame key={src} src={src} name={src} />
        ))}
      </div>,
    );
    expect(screen.getAllByTestId("video-poster-capture")).toHaveLength(2);
    expect(screen.getAllByTestId("video-poster-waiting")).toHaveLength(8);
    act(() => posterFrameCache.set(sources[0], "data:image/jpeg;base64,AA=="));
    expect(screen.getByRole("img", { name: sources[0] }).getAttribute("src")).toBe("data:image/jpeg;base64,AA==");
    expect(screen.getAllByTestId("video-poster-capture")).toHaveLength(2);
    expect(screen.getAllByTestId("video-poster-waiting")).toHaveLength(7);
  });

  it("shows a cached still without loading the video, and the fallback when a capture takes too long", () => {
    posterFrameCache.set("blob:cached", "data:image/jpeg;base64,BB==");
    vi.useFakeTimers();
    try {
      render(
        <div>
          <VideoPosterFrame src="blob:cached" name="cached" />
          <VideoPosterFrame src="blob:never-loads" name="slow" failureFallback={<span>no preview</span>} />
        </div>,
      );
      expect(screen.getByRole("img", { name: "cached" })).toBeTruthy();
      expect(screen.getAllByTestId("video-poster-capture")).toHaveLength(1);
      act(() => vi.advanceTimersByTime(CAPTURE_TIMEOUT_MS));
      expect(screen.getByText("no preview")).toBeTruthy();
      expect(screen.queryByTestId("video-poster-capture")).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });

  it("keeps the capturing video's source across renders, and falls back to a playable element of its own", async () => {
    const tick = () => act(() => new Promise((done) => setTimeout(done, 5)));
    const view = (overlay: string) => (
      <VideoPosterFrame src="http://127.0.0.1:9/clip" name="clip" posterOverlay={overlay} />
    );
    const { rerender } = render(view("a"));
    const capture = screen.getByTestId("video-poster-capture") as HTMLVideoElement;
    expect(capture.getAttribute("crossorigin")).toBe("anonymous");
    rerender(view("b"));
    await tick();
    expect(capture.getAttribute("src")).toBe("http://127.0.0.1:9/clip");
    act(() => capture.dispatchEvent(new Event("error")));
    await tick();
    const fallback = screen.getByLabelText("clip") as HTMLVideoElement;
    expect(fallback).not.toBe(capture);
    expect(fallback.getAttribute("src")).toBe("http://127.0.0.1:9/clip");
    expect(capture.hasAttribute("src")).toBe(false);
  });
});
