import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDraftWriter, DRAFT_SAVE_DELAY_MS } from "./draftWriter";

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const scope = { projectId: "p1", conversationId: "c1" };

describe("draft writer", () => {
  it("saves once, with the last text, 350 ms after the last change", async () => {
    const save = vi.fn().mockResolvedValue(null);
    const writer = createDraftWriter(save);
    writer.schedule(scope, "a");
    await vi.advanceTimersByTimeAsync(200);
    writer.schedule(scope, "ab");
    writer.schedule(scope, "abc");
    await vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS - 1);
    expect(save).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(save.mock.calls).toEqual([[scope, "abc"]]);
  });

  it("does not save unchanged text again on a flush, and still saves the next change", async () => {
    const save = vi.fn().mockResolvedValue(null);
    const writer = createDraftWriter(save);
    await writer.saveNow(scope, "same");
    writer.schedule(scope, "same");
    await writer.flush(scope);
    expect(save).toHaveBeenCalledTimes(1);
    // The flush that had nothing to save must not leave the scope looking busy:
    // the next change is saved, by its timer and by a flush.
    writer.schedule(scope, "changed");
    await vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS);
    writer.schedule(scope, "changed again");
    await writer.flush(scope);
    expect(save.mock.calls.map((c) => c[1])).toEqual(["same", "changed", "changed again"]);
  });

  it("lets a flush wait for a running save and then save what changed meanwhile", async () => {
    let release: () => void = () => {};
    const save = vi
      .fn()
      .mockImplementationOnce(() => new Promise<void>((ok) => (release = ok)))
      .mockResolvedValue(null);
    const writer = createDraftWriter(save);
    writer.schedule(scope, "first");
    await vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS);
    writer.schedule(scope, "second");
    const flushed = writer.flush(scope);
    release();
    await flushed;
    expect(save.mock.calls.map((c) => c[1])).toEqual(["first", "second"]);
  });

  it("fails a flush with the save's failure and forgets a scope without saving", async () => {
    const save = vi.fn().mockRejectedValue("会话 ID 不能为空");
    const writer = createDraftWriter(save);
    writer.schedule(scope, "x");
    await expect(writer.flush(scope)).rejects.toBe("会话 ID 不能为空");
    writer.schedule({ projectId: "p2", conversationId: null }, "y");
    writer.forgetProject("p2");
    await vi.advanceTimersByTimeAsync(DRAFT_SAVE_DELAY_MS);
    expect(save).toHaveBeenCalledTimes(1);
  });
});
