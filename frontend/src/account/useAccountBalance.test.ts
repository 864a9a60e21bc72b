import { describe, expect, it } from "vitest";
import { balanceBackoffMs, balancePollMs } from "./useAccountBalance";

describe("balance polling", () => {
  it.each([
    [1, 30_000],
    [2, 60_000],
    [3, 120_000],
    [5, 300_000],
    [9, 300_000],
  ])("waits after %i failures %i ms", (failures, ms) => {
    expect(balanceBackoffMs(failures)).toBe(ms);
  });

  it.each([
    [false, null, 1499, 300_000],
    [false, null, 1500, 900_000],
    [true, null, 5000, 300_000],
    [false, 10, 5000, 300_000],
    [false, null, null, 900_000],
  ])("task %s, frozen %j, credits %j: every %i ms", (task, frozen, credits, ms) => {
    expect(balancePollMs(task, frozen, credits)).toBe(ms);
  });
});
