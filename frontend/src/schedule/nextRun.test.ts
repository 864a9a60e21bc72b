import { afterEach, describe, expect, it, vi } from "vitest";
// The table the native scheduler's tests read too: both sides must give the same next run.
import tableJson from "../../../tests/fixtures/next-run-choices.json";
import { BIWEEKLY_WINDOW_DAYS, computeNextRun, type ScheduleDocument } from "./nextRun";

const table = tableJson as unknown as {
  rules: Record<string, unknown>;
  cases: {
    name: string;
    rule: string;
    zone: string;
    kind: string;
    schedule: ScheduleDocument;
    now: string;
    next: string | null;
  }[];
};

afterEach(() => {
  vi.unstubAllEnvs();
});

describe("next run", () => {
  it("agrees with the scheduler on every case of the shared table", () => {
    for (const c of table.cases) {
      expect(table.rules, c.name).toHaveProperty(c.rule);
      vi.stubEnv("TZ", c.zone);
      const next = computeNextRun(c.kind, c.schedule, new Date(c.now));
      expect(next?.toISOString() ?? null, c.name).toBe(c.next === null ? null : new Date(c.next).toISOString());
    }
  });

  it("looks as far ahead for biweekly schedules as the scheduler", () => {
    expect(BIWEEKLY_WINDOW_DAYS).toBe(table.rules.biweeklyWindowDays);
  });
});
