/*
 * Checks when a scheduled task runs next, given its kind, its schedule as JSON text, the current
 * instant and the local time zone. Most tests are tables: a ZoneGuard sets TZ for one row,
 * compute_next_run is called, and its answer is compared with a UTC text or with no run at all.
 * One table is read from a fixture shared with the page's form. The last tests cover which stored
 * tasks get a new time, and how a time sent by the page is normalised. TZ belongs to the whole
 * process, so cases in different zones must not run at the same time.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/time.h"
#include "schedule/next_run.h"

namespace mirevak::schedule {
namespace {

// Sets TZ for one test and puts the old value back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* zone) {
    // Copied into a string before TZ is changed, because the pointer from getenv may not survive a
    // later setenv.
    if (const char* old = std::getenv("TZ")) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ZoneGuard() {
    // An unset TZ and an empty one mean different things to the C library, so a variable that was
    // absent is removed again and not set to "".
    if (old_) {
      ::setenv("TZ", old_->c_str(), 1);
    } else {
      ::unsetenv("TZ");
    }
    ::tzset();
  }

 private:
  std::optional<std::string> old_;
};

// Dereferences the parse result unchecked, so use it only with valid RFC 3339 literals.
base::TimePoint at(const char* text) { return *base::parse_rfc3339(text); }

// One row of a table: the zone to run in, the arguments of the call and the expected answer.
struct NextRunCase {
  const char* name;
  const char* zone;
  const char* kind;
  const char* schedule;
  const char* now;
  // Expected instant in UTC, written with +00:00, or nullopt when the schedule gives no run.
  std::optional<std::string> next;
};

constexpr const char* kPlus8 = "Asia/Shanghai";       // eight hours ahead, no daylight-saving time
constexpr const char* kNewYork = "America/New_York";  // 2026: forward on 8 March, back on 1 November

// The local times are eight hours ahead of the expected ones: 09:00 on 2 March is 01:00 UTC. That
// day is a Monday, weekday 0, from which the weekly rows can be followed. The set [9,"1",1,1]
// shrinks to Tuesday, so the answer is 3 March. In "biweekly anchor midweek" the anchor is
// Wednesday 4 March, so week 0 starts on Monday 2 March. That Monday has passed by 3 March, the
// 9th lies in odd week 1, and the 16th is chosen.
TEST(NextRun, EveryKindFromItsScheduleAndNow) {
  // For the interval rows, 90-minute steps from midnight fall at 01:30, 03:00 and 04:30. Both
  // 03:10 and exactly 03:00 therefore give 04:30, which is 20:30 UTC on the day before. With 720
  // minutes from Friday 6 March 09:00, the step at 21:00 is still Friday and outside the set
  // [5,6], so Saturday 09:00 is taken. An anchor in the future is itself the first run. An invalid
  // intervalMinutes gives no run, even with a usable "hours" beside it.
  const std::vector<NextRunCase> cases = {
      // daily: a candidate equal to now belongs to the past
      {"daily before", kPlus8, "daily", R"({"time":"09:00"})", "2026-03-02T08:59:59+08:00",
       "2026-03-02T01:00:00+00:00"},
      {"daily at now", kPlus8, "daily", R"({"time":"09:00"})", "2026-03-02T09:00:00+08:00",
       "2026-03-03T01:00:00+00:00"},
      {"daily one digit", kPlus8, "daily", R"({"time":"9:5"})", "2026-03-02T08:00:00+08:00",
       "2026-03-02T01:05:00+00:00"},
      {"daily bad time", kPlus8, "daily", R"({"time":"24:00"})", "2026-03-02T08:00:00+08:00", std::nullopt},
      {"daily time with seconds", kPlus8, "daily", R"({"time":"09:00:00"})", "2026-03-02T08:00:00+08:00", std::nullopt},
      {"period daily", kPlus8, "period", R"({"unit":"daily","time":"23:30"})", "2026-12-31T23:45:00+08:00",
       "2027-01-01T15:30:00+00:00"},
      // weekly: 0 is Monday
      {"weekly later today", kPlus8, "weekly", R"({"weekday":0,"time":"09:00"})", "2026-03-02T08:00:00+08:00",
       "2026-03-02T01:00:00+00:00"},
      {"weekly passed today", kPlus8, "weekly", R"({"weekday":0,"time":"09:00"})", "2026-03-02T10:00:00+08:00",
       "2026-03-09T01:00:00+00:00"},
      {"weekly sunday", kPlus8, "weekly", R"({"weekday":6,"time":"20:00"})", "2026-03-02T10:00:00+08:00",
       "2026-03-08T12:00:00+00:00"},
      {"weekly weekday as text", kPlus8, "weekly", R"({"weekday":"0","time":"09:00"})", "2026-03-02T08:00:00+08:00",
       std::nullopt},
      {"weekly weekday 7", kPlus8, "weekly", R"({"weekday":7,"time":"09:00"})", "2026-03-02T08:00:00+08:00",
       std::nullopt},
      // period weekly: the set keeps whole numbers 0..6 only
      {"period weekly set", kPlus8, "period", R"({"unit":"weekly","time":"09:00","weekdays":[9,"1",1,1]})",
       "2026-03-02T10:00:00+08:00", "2026-03-03T01:00:00+00:00"},
      {"period weekly next week", kPlus8, "period", R"({"unit":"weekly","time":"09:00","weekdays":[0]})",
       "2026-03-02T10:00:00+08:00", "2026-03-09T01:00:00+00:00"},
      {"period weekly empty set", kPlus8, "period", R"({"unit":"weekly","time":"09:00","weekdays":["1"]})",
       "2026-03-02T10:00:00+08:00", std::nullopt},
      {"period weekly not a list", kPlus8, "period", R"({"unit":"weekly","time":"09:00","weekdays":1})",
       "2026-03-02T10:00:00+08:00", std::nullopt},
      // biweekly: the anchor's week is week 0; odd weeks are skipped
      {"biweekly odd week skipped", kPlus8, "period",
       R"({"unit":"biweekly","time":"10:00","weekdays":[2],"anchorDate":"2026-03-02"})", "2026-03-09T08:00:00+08:00",
       "2026-03-18T02:00:00+00:00"},
      {"biweekly anchor midweek", kPlus8, "period",
       R"({"unit":"biweekly","time":"10:00","weekdays":[0],"anchorDate":"2026-03-04"})", "2026-03-03T08:00:00+08:00",
       "2026-03-16T02:00:00+00:00"},
      {"biweekly anchor far ahead", kPlus8, "period",
       R"({"unit":"biweekly","time":"10:00","weekdays":[2],"anchorDate":"2026-09-07"})", "2026-03-09T08:00:00+08:00",
       std::nullopt},
      {"biweekly bad anchor", kPlus8, "period",
       R"({"unit":"biweekly","time":"10:00","weekdays":[2],"anchorDate":"2026-02-30"})", "2026-03-09T08:00:00+08:00",
       std::nullopt},
      // monthly: a month without the day is skipped, not shortened
      {"monthly 31st skips april", kPlus8, "period", R"({"unit":"monthly","time":"08:00","day":31})",
       "2026-04-15T12:00:00+08:00", "2026-05-31T00:00:00+00:00"},
      {"monthly 31st skips february", kPlus8, "period", R"({"unit":"monthly","time":"08:00","day":31})",
       "2026-01-31T09:00:00+08:00", "2026-03-31T00:00:00+00:00"},
      {"monthly 29th in a leap february", kPlus8, "period", R"({"unit":"monthly","time":"08:00","day":29})",
       "2028-01-30T09:00:00+08:00", "2028-02-29T00:00:00+00:00"},
      {"monthly over new year", kPlus8, "period", R"({"unit":"monthly","time":"08:00","day":1})",
       "2026-12-01T09:00:00+08:00", "2027-01-01T00:00:00+00:00"},
      {"monthly day as fraction", kPlus8, "period", R"({"unit":"monthly","time":"08:00","day":1.0})",
       "2026-12-01T09:00:00+08:00", std::nullopt},
      // yearly: 29 February only in leap years
      {"yearly leap day", kPlus8, "period", R"({"unit":"yearly","time":"09:00","month":2,"day":29})",
       "2026-03-02T00:00:00+08:00", "2028-02-29T01:00:00+00:00"},
      {"yearly leap day passed", kPlus8, "period", R"({"unit":"yearly","time":"09:00","month":2,"day":29})",
       "2028-02-29T10:00:00+08:00", "2032-02-29T01:00:00+00:00"},
      {"yearly later this year", kPlus8, "period", R"({"unit":"yearly","time":"09:00","month":12,"day":25})",
       "2026-03-02T00:00:00+08:00", "2026-12-25T01:00:00+00:00"},
      {"yearly impossible date", kPlus8, "period", R"({"unit":"yearly","time":"09:00","month":2,"day":30})",
       "2026-03-02T00:00:00+08:00", std::nullopt},
      {"unknown unit", kPlus8, "period", R"({"unit":"hourly","time":"09:00"})", "2026-03-02T00:00:00+08:00",
       std::nullopt},
      // interval: instants a whole number of steps after the anchor
      {"interval steps", kPlus8, "interval", R"({"intervalMinutes":90,"anchorAt":"2026-03-01T00:00:00+08:00"})",
       "2026-03-01T03:10:00+08:00", "2026-02-28T20:30:00+00:00"},
      {"interval on a step", kPlus8, "interval", R"({"intervalMinutes":90,"anchorAt":"2026-03-01T00:00:00+08:00"})",
       "2026-03-01T03:00:00+08:00", "2026-02-28T20:30:00+00:00"},
      {"interval weekdays", kPlus8, "interval",
       R"({"intervalMinutes":720,"anchorAt":"2026-03-06T09:00:00+08:00","weekdays":[5,6]})",
       "2026-03-06T10:00:00+08:00", "2026-03-07T01:00:00+00:00"},
      {"interval hours", kPlus8, "interval", R"({"hours":2,"anchorAt":"2026-03-01T00:00:00Z"})", "2026-03-01T03:00:00Z",
       "2026-03-01T04:00:00+00:00"},
      {"interval bad minutes hide hours", kPlus8, "interval",
       R"({"intervalMinutes":0,"hours":2,"anchorAt":"2026-03-01T00:00:00Z"})", "2026-03-01T03:00:00Z", std::nullopt},
      {"interval anchor ahead", kPlus8, "interval",
       R"({"intervalMinutes":30,"anchorAt":"2026-05-01T12:00:00.5+08:00"})", "2026-03-01T03:00:00Z",
       "2026-05-01T04:00:00.500+00:00"},
      {"interval empty set", kPlus8, "interval",
       R"({"intervalMinutes":30,"anchorAt":"2026-03-01T00:00:00Z","weekdays":[]})", "2026-03-01T03:00:00Z",
       std::nullopt},
      {"interval set not a list", kPlus8, "interval",
       R"({"intervalMinutes":30,"anchorAt":"2026-03-01T00:00:00Z","weekdays":{}})", "2026-03-01T03:00:00Z",
       std::nullopt},
      {"interval bad anchor", kPlus8, "interval", R"({"intervalMinutes":30,"anchorAt":"2026-03-01 00:00"})",
       "2026-03-01T03:00:00Z", std::nullopt},
      // once
      {"once ahead", kPlus8, "once", R"({"at":"2026-03-02T09:00:00+08:00"})", "2026-03-02T00:00:00Z",
       "2026-03-02T01:00:00+00:00"},
      {"once at now", kPlus8, "once", R"({"at":"2026-03-02T09:00:00+08:00"})", "2026-03-02T01:00:00Z", std::nullopt},
      {"once not a time", kPlus8, "once", R"({"at":"tomorrow"})", "2026-03-02T00:00:00Z", std::nullopt},
      // kinds and documents that give no run
      {"kind in capitals", kPlus8, "Daily", R"({"time":"09:00"})", "2026-03-02T00:00:00Z", std::nullopt},
      {"document is a list", kPlus8, "daily", R"([{"time":"09:00"}])", "2026-03-02T00:00:00Z", std::nullopt},
      {"document is not JSON", kPlus8, "daily", R"({"time":)", "2026-03-02T00:00:00Z", std::nullopt},
  };
  for (const auto& c : cases) {
    // Lives for one pass of the loop, so the zone is put back before the next row sets its own.
    ZoneGuard zone(c.zone);
    // The row's name is printed on failure, and the remaining rows are still checked.
    EXPECT_EQ(compute_next_run(c.kind, c.schedule, at(c.now)), c.next) << c.name;
  }
}

// For 01:30 on 1 November the first instant is 05:30 UTC. At 01:45 EDT that one has passed, and
// the second 01:30, an hour after the first, is not offered: the answer is 2 November. Hourly
// steps from midnight on 8 March reach 07:00 UTC, which the clock there shows as 03:00. In the
// last row the step at 23:00 on Saturday is already Sunday in UTC, so testing the day in UTC would
// wrongly accept 04:00 UTC. The local Sunday starts at 05:00 UTC.
TEST(NextRun, WallClockTimesAcrossDaylightSavingChanges) {
  const std::vector<NextRunCase> cases = {
      // 8 March 2026, 02:00 EST becomes 03:00 EDT (the times the zone skips
      // are in the shared table of next-run choices).
      {"daily after the change", kNewYork, "daily", R"({"time":"09:00"})", "2026-03-07T10:00:00-05:00",
       "2026-03-08T13:00:00+00:00"},
      // 1 November 2026, 02:00 EDT becomes 01:00 EST: 01:30 happens twice and
      // the earlier (EDT) instant counts.
      {"daily in the overlap", kNewYork, "daily", R"({"time":"01:30"})", "2026-10-31T12:00:00-04:00",
       "2026-11-01T05:30:00+00:00"},
      {"daily between the two overlap instants", kNewYork, "daily", R"({"time":"01:30"})", "2026-11-01T01:45:00-04:00",
       "2026-11-02T06:30:00+00:00"},
      // Interval runs are instants: the clock change neither skips nor repeats one.
      {"interval over the gap", kNewYork, "interval",
       R"({"intervalMinutes":60,"anchorAt":"2026-03-08T00:00:00-05:00"})", "2026-03-08T01:30:00-05:00",
       "2026-03-08T07:00:00+00:00"},
      {"interval day test in local time", kNewYork, "interval",
       R"({"intervalMinutes":60,"anchorAt":"2026-03-07T22:00:00-05:00","weekdays":[6]})", "2026-03-07T22:30:00-05:00",
       "2026-03-08T05:00:00+00:00"},
  };
  for (const auto& c : cases) {
    ZoneGuard zone(c.zone);
    EXPECT_EQ(compute_next_run(c.kind, c.schedule, at(c.now)), c.next) << c.name;
  }
}

// The rules the page's schedule form follows as well, read from the table
// it reads: a time the zone skips moves to the next day offered, and the
// biweekly search window.
TEST(NextRun, SharedTableOfNextRunChoices) {
  std::ifstream in(std::string(MV_TEST_SOURCE_DIR) + "/fixtures/next-run-choices.json");
  std::stringstream text;
  // If the file cannot be opened the text stays empty, fails to parse and is caught by the
  // assertion below.
  text << in.rdbuf();
  const auto table = json::parse(text.str());
  ASSERT_TRUE(table) << "next-run-choices.json";
  // An empty list would let the loop pass without checking anything.
  ASSERT_FALSE((*table)["cases"].empty());
  for (const auto& c : (*table)["cases"]) {
    const std::string name = c["name"].get<std::string>();
    // A case has to name a rule that the table itself lists, so a mistyped rule name fails here.
    ASSERT_TRUE((*table)["rules"].contains(c["rule"].get<std::string>())) << name;
    ZoneGuard zone(c["zone"].get<std::string>().c_str());
    // Parsed here and not with at(), because the text comes from a file and a bad one should fail
    // the test by name.
    const auto now = base::parse_rfc3339(c["now"].get<std::string>());
    ASSERT_TRUE(now) << name;
    // A JSON null in the table stands for no run.
    const std::optional<std::string> expected =
        c["next"].is_null() ? std::nullopt : std::optional<std::string>(c["next"].get<std::string>());
    // The table holds the schedule as a JSON object, while the function takes text, hence the
    // dump.
    EXPECT_EQ(compute_next_run(c["kind"].get<std::string>(), c["schedule"].dump(), *now), expected) << name;
  }
}

// Builds a task that runs daily at 09:00. Only the fields that decide whether it is due are left
// to the caller.
store::ScheduledTaskRecord task(std::string id, bool enabled, std::optional<std::string> next_run) {
  store::ScheduledTaskRecord record;
  record.id = std::move(id);
  record.enabled = enabled;
  record.nextRunAt = std::move(next_run);
  record.scheduleKind = "daily";
  record.scheduleJson = R"({"time":"09:00"})";
  return record;
}

TEST(NextRun, OnlyDueEnabledTasksGetANewNextRun) {
  ZoneGuard zone(kPlus8);
  // This is 09:00 in the zone set above, exactly the tasks' daily time. It is passed below both as
  // text and as a time point, and the two must name the same instant.
  const std::string now_text = "2026-03-02T01:00:00+00:00";
  const auto next =
      next_runs_by_task({task("due", true, "2026-03-02T00:00:00+00:00"), task("exactly now", true, now_text),
                         task("later", true, "2026-03-02T01:00:00.001+00:00"),
                         task("disabled", false, "2026-03-01T00:00:00+00:00"), task("none", true, std::nullopt)},
                        now_text, at("2026-03-02T01:00:00Z"));
  // Two entries mean that the other three were left out: one is a millisecond early, one is
  // disabled though overdue, and one has no next run stored.
  ASSERT_EQ(next.size(), 2u);
  // The new time is counted from now, not from the old value. As now equals today's 09:00, the run
  // moves to 3 March.
  EXPECT_EQ(next.at("due"), "2026-03-03T01:00:00+00:00");
  EXPECT_EQ(next.at("exactly now"), "2026-03-03T01:00:00+00:00");
}

TEST(NextRun, NextRunTimeFromThePageIsStoredInUtc) {
  // The third row combines surrounding blanks, a lower-case t, a fraction and a negative offset:
  // 01:00 at -01:30 becomes 02:30 UTC and the milliseconds stay. A blank in place of the T, a date
  // that does not exist and an empty text are refused.
  const std::vector<std::pair<const char*, std::optional<std::string>>> cases = {
      {"2026-03-02T09:00:00+08:00", "2026-03-02T01:00:00+00:00"},
      {"2026-03-02T01:00:00Z", "2026-03-02T01:00:00+00:00"},
      {" 2026-03-02t01:00:00.250-01:30 ", "2026-03-02T02:30:00.250+00:00"},
      {"2026-03-02 01:00", std::nullopt},
      {"2026-02-30T01:00:00Z", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [given, stored] : cases) {
    auto normalized = normalize_next_run_at(given);
    if (stored) {
      // Asserted before the dereference below, which needs a value.
      ASSERT_TRUE(normalized) << given;
      EXPECT_EQ(*normalized, *stored) << given;
    } else {
      ASSERT_FALSE(normalized) << given;
      // The different kinds of bad input share this one message.
      EXPECT_EQ(normalized.error().display(), "无效输入: 定时任务下次执行时间无效");
    }
  }
}

}  // namespace
}  // namespace mirevak::schedule
