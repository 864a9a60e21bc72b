import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { HEARTBEAT_INTERVAL_MS, startRendererHeartbeat } from "./rendererHeartbeat";

beforeEach(() => {
  vi.useFakeTimers();
});

afterEach(() => {
  vi.useRealTimers();
});

describe("renderer heartbeat", () => {
  it("pings at once, then every 5 s, and stops for good", async () => {
    const ping = vi.fn().mockResolvedValue(null);
    const stop = startRendererHeartbeat(ping);
    expect(ping).toHaveBeenCalledTimes(1);

    await vi.advanceTimersByTimeAsync(HEARTBEAT_INTERVAL_MS - 1);
    expect(ping).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(ping).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(3 * HEARTBEAT_INTERVAL_MS);
    expect(ping).toHaveBeenCalledTimes(5);

    stop();
    await vi.advanceTimersByTimeAsync(10 * HEARTBEAT_INTERVAL_MS);
    expect(ping).toHaveBeenCalledTimes(5);
  });

  it("keeps pinging after failures and reports each outcome", async () => {
    const ping = vi
      .fn()
      .mockRejectedValueOnce("Command renderer_health_ping not found")
      .mockImplementationOnce(() => {
        throw new Error("bridge gone");
      })
      .mockResolvedValue(null);
    const outcomes: boolean[] = [];
    const stop = startRendererHeartbeat(ping, (ok) => outcomes.push(ok));
    await vi.advanceTimersByTimeAsync(2 * HEARTBEAT_INTERVAL_MS);
    expect(outcomes).toEqual([false, false, true]);
    stop();
  });

  it("reports nothing for a ping answered after it stopped", async () => {
    let answer: (value: unknown) => void = () => {};
    const ping = vi.fn(() => new Promise((resolve) => (answer = resolve)));
    const onResult = vi.fn();
    const stop = startRendererHeartbeat(ping, onResult);
    stop();
    answer(null);
    await vi.advanceTimersByTimeAsync(0);
    expect(onResult).not.toHaveBeenCalled();
  });
});
