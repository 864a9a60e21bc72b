import { afterEach, describe, expect, it, vi } from "vitest";
import { acceptableNotificationId, ANNOUNCEMENT_TIMING, itemsOf, NOTIFICATION_TIMING } from "./messageItems";
import { NotificationSseBatcher } from "./NotificationSseBatcher";

afterEach(() => vi.useRealTimers());

describe("message items", () => {
  it("keep only items with a title, their ids as text", () => {
    const answer = { rows: [{ announcementId: 7, title: "Hi" }, { announcementId: 8, title: "  " }, { id: 9 }, null] };
    expect(itemsOf(answer).map((i) => i.announcementId)).toEqual(["7"]);
    expect(itemsOf([{ announcementId: "3", title: "x", content: 4 }])).toMatchObject([{ content: "" }]);
    expect(itemsOf({ total: 3 })).toEqual([]);
  });

  it.each([
    ["42", "42"],
    [" 9 ", "9"],
    ["042", null],
    ["0", null],
    ["1234567890123456789", "1234567890123456789"],
    ["12345678901234567890", null],
    [42, null],
  ])("take %j from the stream as %j", (value, id) => {
    expect(acceptableNotificationId(value)).toBe(id);
  });

  it.each([
    // timing, failures, hidden, random → delay
    [ANNOUNCEMENT_TIMING, 0, false, 0, 180_000],
    [ANNOUNCEMENT_TIMING, 0, true, 0, 720_000],
    [ANNOUNCEMENT_TIMING, 1, false, 0.5, 60_000],
    [ANNOUNCEMENT_TIMING, 5, false, 0, 765_000],
    [ANNOUNCEMENT_TIMING, 9, false, 1, 1_035_000],
    [NOTIFICATION_TIMING, 0, false, 0, 60_000],
    [NOTIFICATION_TIMING, 3, false, 0.5, 240_000],
    [NOTIFICATION_TIMING, 8, true, 0.5, 7_200_000],
  ])("wait as the failures grow (%#)", (timing, failures, hidden, random, ms) => {
    expect(timing.delay(failures, hidden, () => random)).toBe(ms);
  });
});

describe("NotificationSseBatcher", () => {
  it("refreshes once for a burst, never again for a handled id, and again after a failed refresh", async () => {
    vi.useFakeTimers();
    const refresh = vi.fn(async () => 2);
    const onNew = vi.fn();
    const batcher = new NotificationSseBatcher(refresh, onNew);
    ["1", "2", "1"].forEach((id) => batcher.handle(id));
    await vi.advanceTimersByTimeAsync(300);
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(onNew).toHaveBeenCalledWith(2);

    batcher.handle("2");
    await vi.advanceTimersByTimeAsync(300);
    expect(refresh).toHaveBeenCalledTimes(1);

    refresh.mockRejectedValueOnce(new Error("down"));
    vi.spyOn(console, "warn").mockImplementation(() => {});
    batcher.handle("3");
    await vi.advanceTimersByTimeAsync(300);
    batcher.handle("3");
    await vi.advanceTimersByTimeAsync(300);
    expect(refresh).toHaveBeenCalledTimes(3);

    batcher.dispose();
    batcher.handle("4");
    await vi.advanceTimersByTimeAsync(300);
    expect(refresh).toHaveBeenCalledTimes(3);
  });
});
