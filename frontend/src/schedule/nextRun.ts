// When a scheduled task runs next, computed on the page before a task is
// saved. It follows the scheduler's own computation rule for rule, so that
// the time the form shows is the time the task runs: wall-clock times are
// read in the local zone, a time the zone skips (clocks going forward) gives
// no run that day and the next day offered is taken, a time it repeats is
// the earlier instant, and each kind looks as far ahead as the scheduler
// does. The shared table tests/fixtures/next-run-choices.json holds the
// cases both sides are checked against.

/** A schedule document as stored in `scheduleJson`. */
export type ScheduleDocument = Record<string, unknown>;

const DAY_MS = 86_400_000;

/** A local calendar day, counted in days from 1970-01-01. */
type Day = number;

function dayOf(instant: Date): Day {
  return Date.UTC(instant.getFullYear(), instant.getMonth(), instant.getDate()) / DAY_MS;
}

function dayFromDate(year: number, month: number, day: number): Day | null {
  const utc = new Date(Date.UTC(year, month - 1, day));
  if (utc.getUTCFullYear() !== year || utc.getUTCMonth() !== month - 1 || utc.getUTCDate() !== day) return null;
  return utc.getTime() / DAY_MS;
}

/** 0 = Monday … 6 = Sunday (1970-01-01 was a Thursday). */
export function weekdayIndex(day: Day): number {
  return (((day + 3) % 7) + 7) % 7;
}

/** The instant of `day` at `minutes` past local midnight; null when the zone skips that time. */
function localInstant(day: Day, minutes: number): Date | null {
  const date = new Date(day * DAY_MS);
  const hour = Math.floor(minutes / 60);
  const minute = minutes % 60;
  const local = new Date(date.getUTCFullYear(), date.getUTCMonth(), date.getUTCDate(), hour, minute);
  // A skipped time comes back moved forward; a repeated one as its earlier instant.
  return local.getHours() === hour && local.getMinutes() === minute && dayOf(local) === day ? local : null;
}

function firstAfter(now: Date, minutes: number, days: Iterable<Day>): Date | null {
  for (const day of days) {
    const instant = localInstant(day, minutes);
    if (instant && instant.getTime() > now.getTime()) return instant;
  }
  return null;
}

function* dayRange(from: Day, count: number, keep: (day: Day) => boolean = () => true) {
  for (let offset = 0; offset < count; offset++) if (keep(from + offset)) yield from + offset;
}

/** A whole number within [low, high], else null. */
function whole(value: unknown, low: number, high: number): number | null {
  return typeof value === "number" && Number.isInteger(value) && value >= low && value <= high ? value : null;
}

/** "H:M" or "HH:MM" with the hour at most 23 and the minute at most 59, as minutes past midnight. */
export function clockMinutes(text: unknown): number | null {
  if (typeof text !== "string") return null;
  const match = /^(\d{1,2}):(\d{1,2})$/.exec(text);
  if (!match) return null;
  const hour = Number(match[1]);
  const minute = Number(match[2]);
  return hour <= 23 && minute <= 59 ? hour * 60 + minute : null;
}

/** A "YYYY-MM-DD" text that names a real date. */
export function calendarDay(text: unknown): Day | null {
  if (typeof text !== "string") return null;
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text);
  return match ? dayFromDate(Number(match[1]), Number(match[2]), Number(match[3])) : null;
}

function instant(text: unknown): Date | null {
  if (typeof text !== "string" || !/^\d{4}-\d{2}-\d{2}T/i.test(text)) return null;
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : new Date(time);
}

/** The weekdays 0..6 of a list (other elements skipped); undefined when absent, null when not a list. */
function weekdaySet(value: unknown): Set<number> | null | undefined {
  if (value === undefined) return undefined;
  if (!Array.isArray(value)) return null;
  return new Set(value.map((v) => whole(v, 0, 6)).filter((v): v is number => v !== null));
}

function nextDaily(now: Date, doc: ScheduleDocument): Date | null {
  const time = clockMinutes(doc.time);
  return time === null ? null : firstAfter(now, time, dayRange(dayOf(now), 3));
}

function nextLegacyWeekly(now: Date, doc: ScheduleDocument): Date | null {
  const weekday = whole(doc.weekday, 0, 6);
  const time = clockMinutes(doc.time);
  if (weekday === null || time === null) return null;
  const today = dayOf(now);
  const first = today + ((weekday - weekdayIndex(today) + 7) % 7);
  return firstAfter(now, time, [first, first + 7, first + 14]);
}

function nextPeriod(now: Date, doc: ScheduleDocument): Date | null {
  const time = clockMinutes(doc.time);
  if (time === null) return null;
  const today = dayOf(now);
  switch (doc.unit) {
    case "daily":
      return nextDaily(now, doc);
    case "weekly":
    case "biweekly": {
      const days = weekdaySet(doc.weekdays);
      if (!days || days.size === 0) return null;
      if (doc.unit === "weekly")
        return firstAfter(
          now,
          time,
          dayRange(today, 15, (d) => days.has(weekdayIndex(d))),
        );
      const anchor = calendarDay(doc.anchorDate);
      if (anchor === null) return null;
      const anchorMonday = anchor - weekdayIndex(anchor);
      const inRhythm = (day: Day) => {
        if (!days.has(weekdayIndex(day))) return false;
        const weeks = Math.floor((day - weekdayIndex(day) - anchorMonday) / 7);
        return weeks >= 0 && weeks % 2 === 0;
      };
      return firstAfter(now, time, dayRange(today, BIWEEKLY_WINDOW_DAYS, inRhythm));
    }
    case "monthly": {
      const day = whole(doc.day, 1, 31);
      if (day === null) return null;
      const candidates: Day[] = [];
      for (let offset = 0; offset < 25; offset++) {
        const month = now.getMonth() + offset;
        const found = dayFromDate(now.getFullYear() + Math.floor(month / 12), (month % 12) + 1, day);
        if (found !== null) candidates.push(found);
      }
      return firstAfter(now, time, candidates);
    }
    case "yearly": {
      const month = whole(doc.month, 1, 12);
      const day = whole(doc.day, 1, 31);
      if (month === null || day === null) return null;
      const candidates: Day[] = [];
      for (let offset = 0; offset < 21; offset++) {
        const found = dayFromDate(now.getFullYear() + offset, month, day);
        if (found !== null) candidates.push(found);
      }
      return firstAfter(now, time, candidates);
    }
    default:
      return null;
  }
}

/**
 * Biweekly schedules look this many days ahead (today first): every day of
 * the next two fortnights, and one fortnight more so that an occurrence lost
 * to a skipped time still has a successor.
 */
export const BIWEEKLY_WINDOW_DAYS = 43;
const INTERVAL_MAX_STEPS = 4000;

/** The interval's length in minutes: `intervalMinutes`, or older records' `hours`. */
export function intervalLengthMinutes(doc: ScheduleDocument): number | null {
  if ("intervalMinutes" in doc) return whole(doc.intervalMinutes, 1, 43_200);
  const hours = whole(doc.hours, 1, 720);
  return hours === null ? null : hours * 60;
}

// Instants a whole number of steps after the anchor; only the weekday test
// reads local time, so clock changes neither skip nor repeat a run.
function nextInterval(now: Date, doc: ScheduleDocument): Date | null {
  const length = intervalLengthMinutes(doc);
  const anchor = instant(doc.anchorAt);
  const days = weekdaySet(doc.weekdays);
  if (length === null || !anchor || days === null) return null;
  const step = length * 60_000;
  const elapsed = now.getTime() - anchor.getTime();
  const start = elapsed < 0 ? 0 : Math.floor(elapsed / step) + 1;
  for (let i = start; i < start + INTERVAL_MAX_STEPS; i++) {
    const candidate = new Date(anchor.getTime() + i * step);
    if (candidate.getTime() <= now.getTime()) continue;
    if (!days || days.has(weekdayIndex(dayOf(candidate)))) return candidate;
  }
  return null;
}

/** The first run strictly after `now`, or null when the schedule gives none. */
export function computeNextRun(kind: string, schedule: ScheduleDocument, now: Date): Date | null {
  switch (kind) {
    case "once": {
      const at = instant(schedule.at);
      return at && at.getTime() > now.getTime() ? at : null;
    }
    case "daily":
      return nextDaily(now, schedule);
    case "weekly":
      return nextLegacyWeekly(now, schedule);
    case "period":
      return nextPeriod(now, schedule);
    case "interval":
      return nextInterval(now, schedule);
    default:
      return null;
  }
}
