import { describe, expect, it } from "vitest";
import { isAlreadyStartedError, refreshDelay } from "./turnRules";

describe("re-reading a finished turn", () => {
  it.each([
    [1, 500],
    [2, 1000],
    [5, 8000],
    [6, 30_000],
    [9, 30_000],
  ])("waits after %i failed tries %i ms", (failures, ms) => {
    expect(refreshDelay(failures)).toBe(ms);
  });
});

describe("a queued message that has started", () => {
  it.each([
    ["pending 消息 r1 只有 queued 状态可编辑或取消", true],
    ["无效输入: pending 消息 r1 只有 queued 状态可编辑或取消", true],
    // Words the native side never says.
    ["pending message is not editable: only queued messages can be edited or cancelled", false],
    ["database is locked", false],
  ])("%s", (text, started) => {
    expect(isAlreadyStartedError(text)).toBe(started);
  });
});
