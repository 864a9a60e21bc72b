// The scheduled-task form: its state and defaults, the request built from it
// (with the next run it computes), a stored task read back into it, and the
// one-line summary of a task's schedule.
import type { TFunction } from "i18next";
import { calendarDay, clockMinutes, computeNextRun, intervalLengthMinutes, type ScheduleDocument } from "./nextRun";

export type Frequency = "period" | "interval" | "once";
export type PeriodUnit = "daily" | "weekly" | "biweekly" | "monthly" | "yearly";
export type IntervalUnit = "minutes" | "hours";
export type PermissionMode = "safe" | "confirm" | "full-auto";

export const PERIOD_UNITS: PeriodUnit[] = ["daily", "weekly", "biweekly", "monthly", "yearly"];
export const PERMISSION_MODES: PermissionMode[] = ["safe", "confirm", "full-auto"];
export const WEEKDAYS = ["0", "1", "2", "3", "4", "5", "6"];
export const WEEKDAY_KEYS = ["monday", "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday"] as const;

export interface ScheduleFormState {
  projectId: string;
  name: string;
  prompt: string;
  frequency: Frequency;
  periodUnit: PeriodUnit;
  time: string;
  periodWeekdays: string[];
  biweeklyAnchorDate: string;
  dayOfMonth: string;
  month: string;
  yearlyDay: string;
  intervalValue: string;
  intervalUnit: IntervalUnit;
  intervalWeekdays: string[];
  /** The interval's start instant (ISO text). */
  intervalAnchorAt: string;
  intervalAnchorSetByHand: boolean;
  /** Local date and time, "YYYY-MM-DDTHH:MM". */
  onceAt: string;
  permissionMode: PermissionMode;
  modelId: string;
  editingTaskId: string | null;
}

const pad = (n: number) => String(n).padStart(2, "0");
export const localDate = (d: Date) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
export const localDateTime = (d: Date) => `${localDate(d)}T${pad(d.getHours())}:${pad(d.getMinutes())}`;

/** Texts "0".."6" only, each once, in order. */
export function normalizeWeekdays(values: unknown): string[] {
  if (!Array.isArray(values)) return [];
  const set = new Set(values.map((v) => String(v)).filter((v) => WEEKDAYS.includes(v)));
  return WEEKDAYS.filter((d) => set.has(d));
}

/** The next whole multiple of `minutes` since the Unix epoch, or now when now is one. */
export function nextIntervalStart(minutes: number, now: Date): Date {
  const step = minutes * 60_000;
  return new Date(Math.ceil(now.getTime() / step) * step);
}

const intervalMinutesOf = (value: string, unit: IntervalUnit) => {
  const n = Number(value);
  return Number.isInteger(n) && n >= 1 ? (unit === "hours" ? n * 60 : n) : null;
};

/** The form after "Add scheduled task" and every reset; a chosen project survives. */
export function defaultForm(now: Date, projectId: string, modelId: string): ScheduleFormState {
  return {
    projectId,
    name: "",
    prompt: "",
    frequency: "period",
    periodUnit: "daily",
    time: "09:00",
    periodWeekdays: ["0"],
    biweeklyAnchorDate: localDate(now),
    dayOfMonth: "1",
    month: "1",
    yearlyDay: "1",
    intervalValue: "1",
    intervalUnit: "hours",
    intervalWeekdays: [...WEEKDAYS],
    intervalAnchorAt: nextIntervalStart(60, now).toISOString(),
    intervalAnchorSetByHand: false,
    onceAt: "",
    permissionMode: "safe",
    modelId,
    editingTaskId: null,
  };
}

/** A change of the interval's value or unit; an untouched start moves to the new length's next multiple. */
export function changeInterval(
  form: ScheduleFormState,
  change: { value?: string; unit?: IntervalUnit },
  now: Date,
): ScheduleFormState {
  const next = {
    ...form,
    intervalValue: change.value ?? form.intervalValue,
    intervalUnit: change.unit ?? form.intervalUnit,
  };
  const minutes = intervalMinutesOf(next.intervalValue, next.intervalUnit);
  if (!next.intervalAnchorSetByHand && minutes !== null) {
    next.intervalAnchorAt = nextIntervalStart(minutes, now).toISOString();
  }
  return next;
}

/** The task's name: the trimmed name, else the prompt's first 24 characters with white space collapsed. */
export function taskName(name: string, prompt: string): string {
  const trimmed = name.trim();
  return trimmed || [...prompt.trim().replace(/\s+/g, " ")].slice(0, 24).join("");
}

const inRange = (text: string, low: number, high: number) => {
  const n = Number(text);
  return /^\d+$/.test(text.trim()) && n >= low && n <= high ? n : null;
};

/** The schedule the form describes, or null when a field is not valid. */
export function buildSchedule(form: ScheduleFormState): { kind: string; schedule: ScheduleDocument } | null {
  if (form.frequency === "once") {
    if (!/^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}$/.test(form.onceAt)) return null;
    const at = new Date(form.onceAt);
    return Number.isNaN(at.getTime()) ? null : { kind: "once", schedule: { at: at.toISOString() } };
  }
  if (form.frequency === "interval") {
    const value = inRange(form.intervalValue, 1, form.intervalUnit === "minutes" ? 59 : 720);
    const weekdays = normalizeWeekdays(form.intervalWeekdays);
    if (value === null || weekdays.length === 0 || Number.isNaN(Date.parse(form.intervalAnchorAt))) return null;
    return {
      kind: "interval",
      schedule: {
        intervalMinutes: form.intervalUnit === "hours" ? value * 60 : value,
        weekdays: weekdays.map(Number),
        anchorAt: new Date(form.intervalAnchorAt).toISOString(),
      },
    };
  }
  if (!/^\d{2}:\d{2}$/.test(form.time) || clockMinutes(form.time) === null) return null;
  const unit = form.periodUnit;
  const schedule: ScheduleDocument = { unit, time: form.time };
  if (unit === "weekly" || unit === "biweekly") {
    const weekdays = normalizeWeekdays(form.periodWeekdays);
    if (weekdays.length === 0) return null;
    schedule.weekdays = weekdays.map(Number);
    if (unit === "biweekly") {
      if (calendarDay(form.biweeklyAnchorDate) === null) return null;
      schedule.anchorDate = form.biweeklyAnchorDate;
    }
  } else if (unit === "monthly") {
    const day = inRange(form.dayOfMonth, 1, 31);
    if (day === null) return null;
    schedule.day = day;
  } else if (unit === "yearly") {
    const month = inRange(form.month, 1, 12);
    const day = inRange(form.yearlyDay, 1, 31);
    if (month === null || day === null) return null;
    Object.assign(schedule, { month, day });
  }
  return { kind: "period", schedule };
}

export interface ScheduleRequest {
  projectId: string;
  name: string;
  prompt: string;
  scheduleKind: string;
  scheduleJson: string;
  permissionMode: PermissionMode;
  modelId: string;
  nextRunAt: string;
}

/** The create (or update) input, or null when the schedule is not valid or gives no future run. */
export function buildRequest(form: ScheduleFormState, now: Date): ScheduleRequest | null {
  const built = buildSchedule(form);
  if (!built) return null;
  const next = computeNextRun(built.kind, built.schedule, now);
  if (!next) return null;
  return {
    projectId: form.projectId,
    name: taskName(form.name, form.prompt),
    prompt: form.prompt.trim(),
    scheduleKind: built.kind,
    scheduleJson: JSON.stringify(built.schedule),
    permissionMode: form.permissionMode,
    modelId: form.modelId,
    nextRunAt: next.toISOString(),
  };
}

export function parseSchedule(text: string): ScheduleDocument {
  try {
    const value: unknown = JSON.parse(text);
    return value && typeof value === "object" && !Array.isArray(value) ? (value as ScheduleDocument) : {};
  } catch {
    return {};
  }
}

const text = (value: unknown, fallback: string) => (typeof value === "string" && value ? value : fallback);
const numberText = (value: unknown, fallback: string) =>
  typeof value === "number" || (typeof value === "string" && value) ? String(value) : fallback;

export interface StoredTask {
  id: string;
  projectId: string;
  name: string;
  prompt: string;
  scheduleKind: string;
  scheduleJson: string;
  permissionMode: string;
  modelId: string | null;
}

/** A stored task in the form, for editing. */
export function formFromTask(task: StoredTask, now: Date, defaultModelId: string): ScheduleFormState {
  const doc = parseSchedule(task.scheduleJson);
  const form = defaultForm(now, task.projectId, task.modelId || defaultModelId);
  Object.assign(form, {
    name: task.name,
    prompt: task.prompt,
    editingTaskId: task.id,
    permissionMode:
      task.permissionMode === "confirm" || task.permissionMode === "full-auto" ? task.permissionMode : "safe",
  });
  switch (task.scheduleKind) {
    case "once": {
      const at = typeof doc.at === "string" ? new Date(doc.at) : null;
      return { ...form, frequency: "once", onceAt: at && !Number.isNaN(at.getTime()) ? localDateTime(at) : "" };
    }
    case "daily":
      return { ...form, periodUnit: "daily", time: text(doc.time, "09:00") };
    case "weekly": {
      const day =
        typeof doc.weekday === "number" && Number.isInteger(doc.weekday) && doc.weekday >= 0 && doc.weekday <= 6;
      return {
        ...form,
        periodUnit: "weekly",
        time: text(doc.time, "09:00"),
        periodWeekdays: [day ? String(doc.weekday) : "0"],
      };
    }
    case "interval": {
      const minutes = intervalLengthMinutes(doc) ?? 24 * 60;
      const weekdays = normalizeWeekdays(doc.weekdays);
      const anchor =
        typeof doc.anchorAt === "string" && !Number.isNaN(Date.parse(doc.anchorAt)) ? doc.anchorAt : now.toISOString();
      return {
        ...form,
        frequency: "interval",
        intervalValue: String(minutes % 60 === 0 ? minutes / 60 : minutes),
        intervalUnit: minutes % 60 === 0 ? "hours" : "minutes",
        intervalWeekdays: weekdays.length ? weekdays : [...WEEKDAYS],
        intervalAnchorAt: new Date(anchor).toISOString(),
        intervalAnchorSetByHand: true,
      };
    }
    default: {
      const weekdays = normalizeWeekdays(doc.weekdays);
      return {
        ...form,
        periodUnit: PERIOD_UNITS.includes(doc.unit as PeriodUnit) ? (doc.unit as PeriodUnit) : "daily",
        time: text(doc.time, "09:00"),
        periodWeekdays: weekdays.length ? weekdays : ["0"],
        biweeklyAnchorDate: text(doc.anchorDate, localDate(now)),
        dayOfMonth: numberText(doc.day, "1"),
        yearlyDay: numberText(doc.day, "1"),
        month: numberText(doc.month, "1"),
      };
    }
  }
}

// A formatter per locale: making one is far dearer than formatting with it.
const dateTimeFormats = new Map<string, Intl.DateTimeFormat>();

/** A date-time in the user's locale; "--" when empty or invalid. */
export function formatDateTime(value: string | null | undefined, locale: string): string {
  if (!value) return "--";
  const date = new Date(value);
  if (Number.isNaN(date.getTime())) return "--";
  let format = dateTimeFormats.get(locale);
  if (!format) {
    const options = { year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" } as const;
    format = new Intl.DateTimeFormat(locale, options);
    dateTimeFormats.set(locale, format);
  }
  return format.format(date);
}

const K = "agent.scheduleCenter.";

function weekdayText(days: string[], t: TFunction): string {
  if (days.length === 7) return t(`${K}everyDay`);
  return days.map((d) => t(`${K}${WEEKDAY_KEYS[Number(d)]}`)).join("、");
}

/** The task's schedule in one line. */
export function scheduleSummary(
  task: Pick<StoredTask, "scheduleKind" | "scheduleJson">,
  t: TFunction,
  locale: string,
): string {
  const doc = parseSchedule(task.scheduleJson);
  const time = text(doc.time, "--");
  const value = (v: unknown) => (typeof v === "number" || (typeof v === "string" && v) ? String(v) : "--");
  switch (task.scheduleKind) {
    case "daily":
      return `${t(`${K}daily`)} ${time}`;
    case "weekly": {
      const day = typeof doc.weekday === "number" ? doc.weekday : 0;
      return `${t(`${K}weekly`)} ${t(`${K}${WEEKDAY_KEYS[day] ?? "monday"}`)} ${time}`;
    }
    case "once":
      return `${t(`${K}once`)} ${formatDateTime(typeof doc.at === "string" ? doc.at : null, locale)}`;
    case "interval": {
      const minutes = intervalLengthMinutes(doc);
      const hours = minutes !== null && minutes % 60 === 0;
      return t(`${K}intervalSummary`, {
        value: minutes === null ? "--" : hours ? minutes / 60 : minutes,
        unit: t(`${K}${hours ? "hours" : "minutes"}`),
        weekdays: weekdayText(normalizeWeekdays(doc.weekdays ?? WEEKDAYS), t),
      });
    }
    default:
      switch (doc.unit) {
        case "weekly":
        case "biweekly":
          return `${t(`${K}${doc.unit}`)} ${weekdayText(normalizeWeekdays(doc.weekdays), t)} ${time}`;
        case "monthly":
          return t(`${K}monthlySummary`, { day: value(doc.day), time });
        case "yearly":
          return t(`${K}yearlySummary`, { month: value(doc.month), day: value(doc.day), time });
        default:
          return `${t(`${K}daily`)} ${time}`;
      }
  }
}
