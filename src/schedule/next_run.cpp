/*
 * Finds the first occurrence of a JSON schedule that lies after a given instant. compute_next_run
 * picks a search by kind: the calendar kinds build an ascending list of local days and hand it to
 * first_after, which turns each day into an instant through LocalTime, while intervals step along
 * the time line from an anchor. The readers of the document return nothing for a missing or
 * malformed value, and that travels up unchanged, so a bad schedule and a finished one look alike
 * to the caller. Every search is bounded and ends even when no candidate fits.
 */
#include "schedule/next_run.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <set>

#include <date/date.h>
#include <date/tz.h>

#include "base/json.h"
#include "base/text.h"
#include "schedule/schedule_refusals.h"
#include "store/schedule_validation.h"

namespace mirevak::schedule {

namespace {

using std::chrono::minutes;
using std::chrono::seconds;
using LocalDay = date::local_days;

// ---- local time -----------------------------------------------------------

// The zone TZ names (as the C library reads it, also with a leading ":"),
// else the system's; none when neither is known (then local time is UTC).
const date::time_zone* local_zone() {
  // An empty TZ counts as unset. For a name the time zone database does not know, locate_zone
  // throws, and the lookup then goes on to the system's zone.
  if (const char* tz = std::getenv("TZ"); tz != nullptr && *tz != '\0') {
    std::string_view name(tz);
    if (name.front() == ':') name.remove_prefix(1);
    try {
      return date::locate_zone(name);
    } catch (const std::exception&) {
    }
  }
  try {
    return date::current_zone();
  } catch (const std::exception&) {
    return nullptr;
  }
}

// Looks the zone up once, so that all conversions of one search follow the same rules. A null
// zone_ means UTC. The pointer is not owned: the zones belong to the date library's database.
class LocalTime {
 public:
  LocalTime() : zone_(local_zone()) {}

  // Local and UTC time points differ in type, so both are reduced to a duration first. floor
  // rounds towards the past, which keeps instants before 1970 on their own day, where truncation
  // would give the day after.
  LocalDay day_of(base::TimePoint t) const {
    auto since_epoch = zone_ ? zone_->to_local(t).time_since_epoch() : t.time_since_epoch();
    return date::floor<date::days>(date::local_time<std::chrono::nanoseconds>{since_epoch});
  }

  // The instant of `day` at `time`; none inside a forward clock change, the
  // earlier instant inside a backward one.
  std::optional<base::TimePoint> at(LocalDay day, minutes time) const {
    date::local_seconds local = day + time;
    seconds offset{0};
    // Without a zone the offset stays zero and the wall-clock time is read as UTC.
    if (zone_) {
      auto info = zone_->get_info(local);
      if (info.result == date::local_info::nonexistent) return std::nullopt;
      // For a repeated time, `first` is the rule before the change: its
      // larger offset gives the earlier instant.
      offset = info.first.offset;
    }
    // The offset is local time minus UTC, so it is subtracted: 09:00 at +02:00 becomes 07:00 UTC.
    return base::TimePoint{local.time_since_epoch() - offset};
  }

 private:
  const date::time_zone* zone_;
};

// 0 = Monday ... 6 = Sunday.
unsigned weekday_index(LocalDay day) { return date::weekday{day}.iso_encoding() - 1; }

// ---- schedule document ------------------------------------------------------

const Json* member(const Json& document, std::string_view key) {
  // The result points into the document and is valid only as long as that lives. A key whose value
  // is JSON null is found, so it counts as present, not as absent.
  auto it = document.find(std::string(key));
  return it == document.end() ? nullptr : &*it;
}

// A value of another type is treated like a missing one.
const std::string* text_member(const Json& document, std::string_view key) {
  const Json* value = member(document, key);
  return value && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// A whole number written without sign, fraction or exponent, within [low, high].
std::optional<std::int64_t> whole_in(const Json* value, std::int64_t low, std::int64_t high) {
  // The bounds must not be negative, or the casts below would turn them into huge numbers.
  // Comparing as unsigned also refuses values beyond the signed range before the last cast could
  // change them.
  if (!value || !value->is_number_unsigned()) return std::nullopt;
  auto n = value->get<std::uint64_t>();
  if (n < static_cast<std::uint64_t>(low) || n > static_cast<std::uint64_t>(high)) return std::nullopt;
  return static_cast<std::int64_t>(n);
}

// Callers add the result to a local midnight, so 570 stands for 09:30.
std::optional<minutes> clock_time(const Json& document) {
  const std::string* text = text_member(document, "time");
  if (!text) return std::nullopt;
  auto value = store::parse_clock_minutes(*text);
  if (!value) return std::nullopt;
  return minutes{*value};
}

// An RFC 3339 time carries its own offset, so the local zone plays no part here.
std::optional<base::TimePoint> instant_member(const Json& document, std::string_view key) {
  const std::string* text = text_member(document, key);
  if (!text) return std::nullopt;
  auto parsed = base::parse_rfc3339(*text);
  if (!parsed) return std::nullopt;
  return *parsed;
}

// "%Y-%m-%d" with nothing after it, and a real calendar date.
std::optional<LocalDay> date_member(const Json& document, std::string_view key) {
  const std::string* text = text_member(document, key);
  if (!text) return std::nullopt;
  const char* cursor = text->data();
  const char* const end = text->data() + text->size();
  int parts[3] = {0, 0, 0};
  // These are upper limits, not exact lengths: 2024-3-5 reads the same as 2024-03-05, while
  // 2024-003-05 is refused.
  const std::size_t widths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (cursor == end || *cursor != '-') return std::nullopt;
      ++cursor;
    }
    // from_chars would take a leading minus sign for a signed type, so a digit is required first.
    if (cursor == end || *cursor < '0' || *cursor > '9') return std::nullopt;
    auto [next, ec] = std::from_chars(cursor, end, parts[i]);
    if (ec != std::errc() || static_cast<std::size_t>(next - cursor) > widths[i]) return std::nullopt;
    cursor = next;
  }
  if (cursor != end) return std::nullopt;
  const date::year_month_day day{date::year{parts[0]}, date::month{static_cast<unsigned>(parts[1])},
                                 date::day{static_cast<unsigned>(parts[2])}};
  // Until here only the form has been checked; 2023-02-30 gets this far and is refused now.
  if (!day.ok()) return std::nullopt;
  return LocalDay{day};
}

// The whole numbers 0..6 of `weekdays`, other elements skipped. Absent: none;
// present but not an array: an error (the schedule gives no run).
using WeekdaySet = std::set<unsigned>;
// Keeps apart what a bare set would merge: no member at all, a member of the wrong type, and an
// array that may hold nothing valid. next_interval needs the difference, since there an absent
// member means every day, but an empty array means none.
struct WeekdaysRead {
  bool present = false;
  bool usable = true;
  WeekdaySet days;
};

WeekdaysRead weekdays_member(const Json& document) {
  WeekdaysRead read;
  const Json* value = member(document, "weekdays");
  if (!value) return read;
  read.present = true;
  if (!value->is_array()) {
    read.usable = false;
    return read;
  }
  for (const auto& element : *value) {
    // Repeated days collapse in the set.
    if (auto day = whole_in(&element, 0, 6)) read.days.insert(static_cast<unsigned>(*day));
  }
  return read;
}

// ---- search -----------------------------------------------------------------

// The first of the days, at `time`, that lies after `now`. A day whose time
// the zone skips gives no run; the search goes on to the next day offered,
// which is why every kind offers one occurrence more than it would need.
template <class Days>
std::optional<base::TimePoint> first_after(const LocalTime& local, base::TimePoint now, minutes time,
                                           const Days& days) {
  // Stops at the first match, so the days must come in ascending order for the result to be the
  // earliest one.
  for (LocalDay day : days) {
    auto instant = local.at(day, time);
    // The comparison is strict: an occurrence exactly at `now` is not returned again.
    if (instant && *instant > now) return instant;
  }
  return std::nullopt;
}

// `count` is the number of days examined, starting with `from` itself, not the number returned.
// The result is ascending, as first_after requires.
std::vector<LocalDay> day_range(LocalDay from, int count, const std::function<bool(LocalDay)>& keep) {
  std::vector<LocalDay> days;
  for (int offset = 0; offset < count; ++offset) {
    LocalDay day = from + date::days{offset};
    if (keep(day)) days.push_back(day);
  }
  return days;
}

// Three days are enough: today's time may have passed, tomorrow's may fall into a skipped hour,
// and the day after then gives the run. It also serves the "daily" unit of a period.
std::optional<base::TimePoint> next_daily(const LocalTime& local, base::TimePoint now, const Json& document) {
  auto time = clock_time(document);
  if (!time) return std::nullopt;
  return first_after(local, now, *time, day_range(local.day_of(now), 3, [](LocalDay) { return true; }));
}

std::optional<base::TimePoint> next_weekly(const LocalTime& local, base::TimePoint now, const Json& document) {
  auto weekday = whole_in(member(document, "weekday"), 0, 6);
  auto time = clock_time(document);
  if (!weekday || !time) return std::nullopt;
  LocalDay today = local.day_of(now);
  // Adding 7 keeps the remainder from going negative. On a Thursday (3) with weekday 1, (1 - 3 +
  // 7) % 7 puts the first candidate 5 days ahead, on Tuesday. On the weekday itself the distance
  // is 0, and the later weeks cover a time that has already passed today.
  LocalDay first = today + date::days{(*weekday - weekday_index(today) + 7) % 7};
  return first_after(local, now, *time, std::vector<LocalDay>{first, first + date::days{7}, first + date::days{14}});
}

std::optional<base::TimePoint> next_period_weekly(const LocalTime& local, base::TimePoint now, minutes time,
                                                  const WeekdaySet& set) {
  // Offsets 0 to 14 contain today's weekday three times, so a set with that day alone still has a
  // candidate when today's time is past and next week's is skipped.
  auto in_set = [&](LocalDay day) { return set.contains(weekday_index(day)); };
  return first_after(local, now, time, day_range(local.day_of(now), 15, in_set));
}

std::optional<base::TimePoint> next_period_biweekly(const LocalTime& local, base::TimePoint now, minutes time,
                                                    const WeekdaySet& set, LocalDay anchor) {
  // Weeks are counted from Monday to Monday, so the anchor only selects its week, not a weekday.
  // Anchor 2024-01-03 gives Monday 2024-01-01. 2024-01-16 belongs to the Monday two weeks later
  // and is in rhythm; 2024-01-09 is one week on and is not.
  const LocalDay anchor_monday = anchor - date::days{weekday_index(anchor)};
  auto in_rhythm = [&](LocalDay day) {
    if (!set.contains(weekday_index(day))) return false;
    const LocalDay monday = day - date::days{weekday_index(day)};
    const auto weeks = date::floor<date::weeks>(monday - anchor_monday).count();
    // Weeks before the anchor's are negative and never match. Days of the anchor's own week that
    // precede the anchor do match, since their count is 0.
    return weeks >= 0 && weeks % 2 == 0;
  };
  // When this week is in rhythm, today's weekday comes round at offsets 0, 14, 28 and 42, which
  // leaves spare candidates even for a set of one day.
  return first_after(local, now, time, day_range(local.day_of(now), 43, in_rhythm));
}

// The day-th of each month from the current one on (25 months), or of the
// given month in each year from the current one on (21 years); months and
// years without that day are skipped, never shortened.
std::optional<base::TimePoint> next_period_monthly(const LocalTime& local, base::TimePoint now, minutes time,
                                                   unsigned day) {
  const date::year_month_day today{local.day_of(now)};
  const date::year_month current = today.year() / today.month();
  std::vector<LocalDay> days;
  for (int offset = 0; offset < 25; ++offset) {
    // The months are added before a day is attached, so the sum carries into the next year without
    // ever being an invalid date. For day 31 in April, April 31 fails ok() and May 31 becomes the
    // first candidate.
    const date::year_month_day candidate = (current + date::months{offset}) / date::day{day};
    if (candidate.ok()) days.emplace_back(LocalDay{candidate});
  }
  return first_after(local, now, time, days);
}

std::optional<base::TimePoint> next_period_yearly(const LocalTime& local, base::TimePoint now, minutes time,
                                                  unsigned month, unsigned day) {
  const date::year_month_day today{local.day_of(now)};
  std::vector<LocalDay> days;
  // The long range is for 29 February, which can be eight years away around a century year without
  // a leap day: after 2096 it next occurs in 2104.
  for (int offset = 0; offset < 21; ++offset) {
    const date::year_month_day candidate = (today.year() + date::years{offset}) / date::month{month} / date::day{day};
    if (candidate.ok()) days.emplace_back(LocalDay{candidate});
  }
  return first_after(local, now, time, days);
}

std::optional<base::TimePoint> next_period(const LocalTime& local, base::TimePoint now, const Json& document) {
  const std::string* unit = text_member(document, "unit");
  if (!unit || !text_member(document, "time")) return std::nullopt;
  auto time = clock_time(document);
  if (!time) return std::nullopt;
  if (*unit == "daily") return next_daily(local, now, document);
  if (*unit == "weekly" || *unit == "biweekly") {
    auto weekdays = weekdays_member(document);
    // A weekly rhythm needs at least one day, so an absent, empty or unusable member ends the
    // search; in next_interval an absent one means no restriction.
    if (!weekdays.usable || weekdays.days.empty()) return std::nullopt;
    if (*unit == "weekly") return next_period_weekly(local, now, *time, weekdays.days);
    auto anchor = date_member(document, "anchorDate");
    if (!anchor) return std::nullopt;
    return next_period_biweekly(local, now, *time, weekdays.days, *anchor);
  }
  if (*unit == "monthly") {
    auto day = whole_in(member(document, "day"), 1, 31);
    if (!day) return std::nullopt;
    return next_period_monthly(local, now, *time, static_cast<unsigned>(*day));
  }
  if (*unit == "yearly") {
    auto month = whole_in(member(document, "month"), 1, 12);
    auto day = whole_in(member(document, "day"), 1, 31);
    if (!month || !day) return std::nullopt;
    return next_period_yearly(local, now, *time, static_cast<unsigned>(*month), static_cast<unsigned>(*day));
  }
  return std::nullopt;
}

// Instants a whole number of steps after the anchor; only the day-of-week
// test looks at local time, so clock changes neither skip nor repeat a run.
std::optional<base::TimePoint> next_interval(const LocalTime& local, base::TimePoint now, const Json& document) {
  std::optional<std::int64_t> interval_minutes;
  // The presence of intervalMinutes decides, not its validity: a bad value gives no run even when
  // hours would be usable. Both upper limits equal 30 days, as 43200 / 60 = 720 hours.
  if (const Json* given = member(document, "intervalMinutes")) {
    interval_minutes = whole_in(given, 1, 43200);
  } else if (auto hours = whole_in(member(document, "hours"), 1, 720)) {
    interval_minutes = *hours * 60;
  }
  if (!interval_minutes) return std::nullopt;
  const std::int64_t step = *interval_minutes * 60;

  auto anchor = instant_member(document, "anchorAt");
  if (!anchor) return std::nullopt;
  auto weekdays = weekdays_member(document);
  if (!weekdays.usable) return std::nullopt;

  const std::int64_t elapsed = std::chrono::duration_cast<seconds>(now - *anchor).count();
  // With the anchor still ahead, step 0, the anchor itself, is the first candidate. Otherwise the
  // division finds the first step beyond `now`: anchor 08:00, step 3600 and now 10:30 give 9000 /
  // 3600 + 1 = 3, which is 11:00.
  const std::int64_t start = elapsed < 0 ? 0 : elapsed / step + 1;
  constexpr std::int64_t kMaxSteps = 4000;
  // Tested by subtraction, because start + kMaxSteps could itself overflow.
  const std::int64_t end = start > std::numeric_limits<std::int64_t>::max() - kMaxSteps
                               ? std::numeric_limits<std::int64_t>::max()
                               : start + kMaxSteps;
  // Offsets from the anchor must stay within the nanosecond clock's range.
  constexpr std::int64_t kMaxOffsetSeconds = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 / 2;
  for (std::int64_t i = start; i < end; ++i) {
    // Must come before the multiplication: with i in 32 bits and a step of at most 2,592,000
    // seconds, the product fits into 64 bits.
    if (i > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
    const std::int64_t offset = i * step;
    if (offset > kMaxOffsetSeconds) return std::nullopt;
    const base::TimePoint candidate = *anchor + seconds{offset};
    if (candidate <= now) continue;
    // The weekday is that of the local day: 23:30 UTC on a Sunday is already Monday, index 0, in a
    // zone at +01:00.
    if (!weekdays.present || weekdays.days.contains(weekday_index(local.day_of(candidate)))) return candidate;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> compute_next_run(std::string_view kind, std::string_view schedule_json,
                                            base::TimePoint now) {
  Json document;
  try {
    // Malformed JSON makes parse throw, which here means no next run rather than an error.
    document = Json::parse(schedule_json);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // The member readers look keys up and rely on the document being an object.
  if (!document.is_object()) return std::nullopt;

  std::optional<base::TimePoint> next;
  const LocalTime local;
  if (kind == "once") {
    auto at = instant_member(document, "at");
    if (at && *at > now) next = at;
  } else if (kind == "daily") {
    next = next_daily(local, now, document);
  } else if (kind == "weekly") {
    next = next_weekly(local, now, document);
  } else if (kind == "period") {
    next = next_period(local, now, document);
  } else if (kind == "interval") {
    next = next_interval(local, now, document);
  }
  // Empty for an unknown kind as well, since that matches no branch above.
  if (!next) return std::nullopt;
  return base::format_utc_timestamp(*next);
}

std::map<std::string, std::optional<std::string>> next_runs_by_task(
    const std::vector<store::ScheduledTaskRecord>& tasks, std::string_view now_text, base::TimePoint now) {
  std::map<std::string, std::optional<std::string>> next_runs;
  for (const auto& task : tasks) {
    // This is a text comparison; it follows time order only because both sides have the form that
    // format_utc_timestamp writes.
    if (!task.enabled || !task.nextRunAt || std::string_view(*task.nextRunAt) > now_text) continue;
    // The search starts from `now`, not from the missed time, so a task overdue by several
    // occurrences gets one new time beyond them all. An entry without a value says the schedule
    // has no further run, which is not the same as having no entry.
    next_runs[task.id] = compute_next_run(task.scheduleKind, task.scheduleJson, now);
  }
  return next_runs;
}

Result<std::string> normalize_next_run_at(std::string_view text) {
  // The offset is resolved here: 2024-05-01T09:00:00+08:00 is stored as 01:00 UTC of that day.
  auto instant = base::parse_rfc3339(base::trim_unicode(text));
  if (!instant) return fail(AppError::invalid_input(std::string(kNextRunInvalidText)));
  return base::format_utc_timestamp(*instant);
}

}  // namespace mirevak::schedule
