import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { i18next } from "../locales";
import {
  buildRequest,
  changeInterval,
  defaultForm,
  formFromTask,
  scheduleSummary,
  type ScheduleFormState,
} from "./scheduleForm";

const t = i18next.getFixedT("en");
const NOW = new Date("2026-04-20T10:07:00+08:00");
const form = (change: Partial<ScheduleFormState>) => ({ ...defaultForm(NOW, "p1", "m1"), prompt: "do it", ...change });
const task = (scheduleKind: string, schedule: unknown) => ({
  id: "t1",
  projectId: "p1",
  name: "n",
  prompt: "p",
  scheduleKind,
  scheduleJson: JSON.stringify(schedule),
  permissionMode: "other",
  modelId: null,
});

beforeEach(() => vi.stubEnv("TZ", "Asia/Shanghai"));
afterEach(() => vi.unstubAllEnvs());

describe("the schedule form", () => {
  it("builds the request of each kind, or refuses a schedule without a future run", () => {
    const cases: [string, Partial<ScheduleFormState>, { kind: string; json: unknown; next: string } | null][] = [
      [
        "daily at a passed time runs tomorrow",
        { time: "09:00" },
        { kind: "period", json: { unit: "daily", time: "09:00" }, next: "2026-04-21T01:00:00.000Z" },
      ],
      [
        "monthly 31st saved in April",
        { periodUnit: "monthly", dayOfMonth: "31" },
        { kind: "period", json: { unit: "monthly", time: "09:00", day: 31 }, next: "2026-05-31T01:00:00.000Z" },
      ],
      [
        "weekly days sorted and unique",
        { periodUnit: "weekly", periodWeekdays: ["4", "2", "2"] },
        { kind: "period", json: { unit: "weekly", time: "09:00", weekdays: [2, 4] }, next: "2026-04-22T01:00:00.000Z" },
      ],
      ["90 minutes", { frequency: "interval", intervalValue: "90", intervalUnit: "minutes" }, null],
      [
        "interval of 12 hours",
        { frequency: "interval", intervalValue: "12", intervalAnchorAt: "2026-04-20T00:00:00.000Z" },
        {
          kind: "interval",
          json: { intervalMinutes: 720, weekdays: [0, 1, 2, 3, 4, 5, 6], anchorAt: "2026-04-20T00:00:00.000Z" },
          next: "2026-04-20T12:00:00.000Z",
        },
      ],
      ["once in the past", { frequency: "once", onceAt: "2026-04-20T10:06" }, null],
      [
        "once ahead",
        { frequency: "once", onceAt: "2026-04-20T10:08" },
        { kind: "once", json: { at: "2026-04-20T02:08:00.000Z" }, next: "2026-04-20T02:08:00.000Z" },
      ],
      ["biweekly anchor past the window", { periodUnit: "biweekly", biweeklyAnchorDate: "2026-07-06" }, null],
      ["one-digit hour", { time: "9:00" }, null],
      ["no weekday", { periodUnit: "weekly", periodWeekdays: [] }, null],
      ["February 30th", { periodUnit: "yearly", month: "2", yearlyDay: "30" }, null],
    ];
    for (const [name, change, expected] of cases) {
      const request = buildRequest(form(change), NOW);
      expect(
        request && { kind: request.scheduleKind, json: JSON.parse(request.scheduleJson), next: request.nextRunAt },
        name,
      ).toEqual(expected);
    }
  });

  it("names a task after its prompt when the name is empty", () => {
    const request = buildRequest(
      form({ name: "  ", prompt: "  Summarise   the\n\tday's   tickets for the team  " }),
      NOW,
    );
    expect(request?.name).toBe("Summarise the day's tick");
    expect(request?.prompt).toBe("Summarise   the\n\tday's   tickets for the team");
  });

  it("moves an untouched interval start to the next multiple of the new length, and a start set by hand never", () => {
    const quarter = changeInterval(form({}), { value: "15", unit: "minutes" }, NOW);
    expect(quarter.intervalAnchorAt).toBe("2026-04-20T02:15:00.000Z");
    const byHand = { ...quarter, intervalAnchorAt: "2026-04-20T05:00:00.000Z", intervalAnchorSetByHand: true };
    expect(changeInterval(byHand, { value: "2", unit: "hours" }, NOW).intervalAnchorAt).toBe(
      "2026-04-20T05:00:00.000Z",
    );
    expect(defaultForm(NOW, "", "").intervalAnchorAt).toBe("2026-04-20T03:00:00.000Z");
  });

  it("reads stored tasks back, older kinds included", () => {
    const cases: [string, ReturnType<typeof task>, Partial<ScheduleFormState>][] = [
      [
        "120 minutes as 2 hours",
        task("interval", { intervalMinutes: 120, weekdays: [], anchorAt: "2026-04-01T00:00:00Z" }),
        {
          frequency: "interval",
          intervalValue: "2",
          intervalUnit: "hours",
          intervalWeekdays: ["0", "1", "2", "3", "4", "5", "6"],
          intervalAnchorSetByHand: true,
        },
      ],
      [
        "90 minutes",
        task("interval", { intervalMinutes: 90, weekdays: [1] }),
        { intervalValue: "90", intervalUnit: "minutes", intervalWeekdays: ["1"] },
      ],
      ["older hours", task("interval", { hours: 3 }), { intervalValue: "3", intervalUnit: "hours" }],
      [
        "older weekly",
        task("weekly", { weekday: 4, time: "07:15" }),
        { frequency: "period", periodUnit: "weekly", time: "07:15", periodWeekdays: ["4"] },
      ],
      ["older daily", task("daily", {}), { periodUnit: "daily", time: "09:00" }],
      [
        "once in local time",
        task("once", { at: "2026-05-01T00:30:00Z" }),
        { frequency: "once", onceAt: "2026-05-01T08:30" },
      ],
      [
        "not JSON",
        { ...task("period", {}), scheduleJson: "{" },
        { periodUnit: "daily", time: "09:00", periodWeekdays: ["0"], permissionMode: "safe", modelId: "m1" },
      ],
      [
        "yearly",
        task("period", { unit: "yearly", time: "06:00", month: 2, day: 29 }),
        { periodUnit: "yearly", month: "2", yearlyDay: "29" },
      ],
    ];
    for (const [name, stored, expected] of cases) {
      expect(formFromTask(stored, NOW, "m1"), name).toMatchObject({ editingTaskId: "t1", ...expected });
    }
  });

  it("summarises each kind in one line", () => {
    const cases: [ReturnType<typeof task>, string][] = [
      [task("interval", { intervalMinutes: 90, weekdays: [0, 1, 2, 3, 4, 5, 6] }), "Every 90 minutes (Every day)"],
      [task("interval", { intervalMinutes: 120, weekdays: [5, 6] }), "Every 2 hours (Saturday、Sunday)"],
      [task("period", { unit: "biweekly", time: "10:00", weekdays: [0] }), "Every two weeks Monday 10:00"],
      [task("period", { unit: "monthly", time: "08:00" }), "Monthly on day -- at 08:00"],
      [task("period", { unit: "yearly", time: "08:00", month: 12, day: 25 }), "Yearly on 12/25 at 08:00"],
      [task("weekly", { time: "08:00" }), "Weekly Monday 08:00"],
      [task("once", { at: "nope" }), "Once --"],
    ];
    for (const [stored, text] of cases) expect(scheduleSummary(stored, t, "en-US")).toBe(text);
  });
});
