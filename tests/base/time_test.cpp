/*
 * Tests formatting and parsing of RFC 3339 text, conversion to Unix counts, local time and the
 * clocks. Most cases start from kSample, whose nine fraction digits all differ, so a lost or
 * shifted digit shows up. Time before 1970 is covered as well, where fractions must be floored
 * rather than cut toward zero. Tests that depend on the zone use the LocalTime fixture, because TZ
 * belongs to the whole process and would otherwise leak into later tests.
 */
#include "base/time.h"

#include <time.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace mirevak::base {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;

// 2026-12-14T05:02:31.123456789Z
const TimePoint kSample = sys_days{2026y / 12 / 14} + 5h + 2min + 31s + 123456789ns;

// Adds a time of day to a UTC date. The parameter is in nanoseconds, so sums such as 3h + 4min
// convert without loss.
TimePoint at(sys_days day, nanoseconds of_day) { return TimePoint(day + of_day); }

TEST(TimeRfc3339, FormatsUtcWithChosenDigitsAndMark) {
  struct Case {
    TimePoint t;
    int digits;
    UtcMark mark;
    std::string expected;
  };
  // Extra digits are cut, not rounded: six digits of .123456789 give .123456. For -500 ms the
  // whole second is floored to -1, which is 23:59:59, and the remaining 500 ms are written as
  // .500.
  const std::vector<Case> cases = {
      {kSample, 0, UtcMark::Z, "2026-12-14T05:02:31Z"},
      {kSample, 3, UtcMark::Z, "2026-12-14T05:02:31.123Z"},
      {kSample, 6, UtcMark::Z, "2026-12-14T05:02:31.123456Z"},
      {kSample, 9, UtcMark::Z, "2026-12-14T05:02:31.123456789Z"},
      {kSample, 3, UtcMark::NumericOffset, "2026-12-14T05:02:31.123+00:00"},
      {at(sys_days{2025y / 1 / 2}, 3h + 4min + 5s), 3, UtcMark::Z, "2025-01-02T03:04:05.000Z"},
      // Fewest digits: none, 3, 6 or 9, whichever holds the value exactly.
      {at(sys_days{2025y / 3 / 1}, 8h + 15min + 30s), kFewestDigits, UtcMark::NumericOffset,
       "2025-03-01T08:15:30+00:00"},
      {at(sys_days{2025y / 3 / 1}, 8h + 15min + 30s + 250ms), kFewestDigits, UtcMark::NumericOffset,
       "2025-03-01T08:15:30.250+00:00"},
      {at(sys_days{2025y / 3 / 1}, 8h + 15min + 30s + 123456us), kFewestDigits, UtcMark::NumericOffset,
       "2025-03-01T08:15:30.123456+00:00"},
      {at(sys_days{2025y / 3 / 1}, 8h + 15min + 30s + 123456700ns), kFewestDigits, UtcMark::NumericOffset,
       "2025-03-01T08:15:30.123456700+00:00"},
      {at(sys_days{2025y / 3 / 1}, 1ns), kFewestDigits, UtcMark::Z, "2025-03-01T00:00:00.000000001Z"},
      // Before the epoch the fraction still counts forward from the whole second.
      {from_unix_millis(-500), 3, UtcMark::Z, "1969-12-31T23:59:59.500Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(format_rfc3339_utc(c.t, c.digits, c.mark), c.expected);
  EXPECT_EQ(format_utc_timestamp(kSample), "2026-12-14T05:02:31.123456789+00:00");
}

TEST(TimeRfc3339, StoredTimeStampsSortInTimeOrderAsText) {
  const TimePoint base = sys_days{2025y / 6 / 30} + 23h + 59min + 59s;
  // The offsets are out of order on purpose, and each fraction length occurs. The last one crosses
  // into the next day and month.
  std::vector<TimePoint> times = {base, base + 1ns, base + 1ms, base + 1us + 100ns, base + 999ms, base + 1s};
  std::vector<std::string> texts;
  for (auto t : times) texts.push_back(format_utc_timestamp(t));
  std::vector<std::string> sorted = texts;
  // Text order matches time order only because "+" sorts before "." and before the digits:
  // "59+00:00" comes before "59.001+00:00". With a Z mark it would fail, since Z sorts after both
  // and a whole second would land behind its own fractions.
  std::sort(sorted.begin(), sorted.end());
  std::vector<TimePoint> by_time = times;
  std::sort(by_time.begin(), by_time.end());
  for (std::size_t i = 0; i < by_time.size(); ++i) EXPECT_EQ(sorted[i], format_utc_timestamp(by_time[i]));
}

TEST(TimeRfc3339, ParsesAnyOffsetToUtc) {
  struct Case {
    std::string text;
    TimePoint expected;
  };
  const sys_days day = sys_days{2025y / 3 / 1};
  // The offset is subtracted to reach UTC: 14:05:09+08:00 is 06:05:09, and 00:00-05:30 is 05:30.
  // At 02:00+03:00 on 1 March the result falls on 28 February, so the date must be carried too.
  const std::vector<Case> cases = {
      {"2025-03-01T08:15:30Z", at(day, 8h + 15min + 30s)},
      {"2025-03-01t08:15:30z", at(day, 8h + 15min + 30s)},
      {"2025-03-01 08:15:30+00:00", at(day, 8h + 15min + 30s)},
      {"2025-03-01T08:15:30-00:00", at(day, 8h + 15min + 30s)},
      {"2025-03-08T14:05:09.123456700+08:00", at(sys_days{2025y / 3 / 8}, 6h + 5min + 9s + 123456700ns)},
      {"2025-03-01T00:00:00-05:30", at(day, 5h + 30min)},
      {"2025-03-01T02:00:00+03:00", at(sys_days{2025y / 2 / 28}, 23h)},
      {"2025-03-01T08:15:30.5Z", at(day, 8h + 15min + 30s + 500ms)},
      {"2025-03-01T08:15:30.123456789987Z", at(day, 8h + 15min + 30s + 123456789ns)},  // cut, not rounded
      {"2024-02-29T23:59:59Z", at(sys_days{2024y / 2 / 29}, 23h + 59min + 59s)},
      {"1969-12-31T23:59:59.999Z", from_unix_millis(-1)},
  };
  for (const auto& c : cases) {
    auto parsed = parse_rfc3339(c.text);
    // ASSERT stops the test before the dereference below. The streamed message is evaluated only
    // on failure, so error() is read only from a failed result.
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error().display();
    EXPECT_EQ(*parsed, c.expected) << c.text;
  }
}

TEST(TimeRfc3339, RefusesOtherForms) {
  // Each entry breaks one rule: a missing part, a wrong width, stray space, a bad separator, an
  // offset without its colon or minutes, or a field out of range. 29 February is refused for 2025
  // but accepted for 2024 in the test above, so days are checked against the actual month and
  // year.
  const std::vector<std::string> bad = {
      "",
      "2025-03-01",
      "2025-03-01T08:15Z",
      "2025-3-01T08:15:30Z",
      "2025-03-01T08:15:30",
      "2025-03-01T08:15:30.Z",
      "2025-03-01T08:15:30Z ",
      " 2025-03-01T08:15:30Z",
      "2025-03-01X08:15:30Z",
      "2025-03-01T08:15:30+0800",
      "2025-03-01T08:15:30+08",
      "2025-03-01T08:15:30+24:00",
      "2025-03-01T08:15:30+08:60",
      "2025-02-29T00:00:00Z",
      "2025-13-01T00:00:00Z",
      "2025-00-10T00:00:00Z",
      "2025-04-31T00:00:00Z",
      "2025-03-01T24:00:00Z",
      "2025-03-01T08:60:00Z",
      "2025-03-01T08:15:61Z",
      "2025-03-01T08:15:30UTC",
      "3000-01-01T00:00:00Z",  // beyond the nanosecond time range
      "2025-03-01T08:15:30.12a",
  };
  for (const auto& text : bad) {
    auto parsed = parse_rfc3339(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().kind, AppError::Kind::InvalidInput) << text;
  }
}

TEST(TimeRfc3339, RoundTripsThroughText) {
  const std::vector<TimePoint> times = {kSample, TimePoint{}, from_unix_nanos(-1), from_unix_millis(1'700'000'000'123),
                                        at(sys_days{2100y / 2 / 28}, 23h + 59min + 59s + 999999999ns)};
  for (auto t : times) {
    EXPECT_EQ(parse_rfc3339(format_rfc3339_utc(t, 9)).value(), t);
    EXPECT_EQ(parse_rfc3339(format_utc_timestamp(t)).value(), t);
    // The local form depends on the zone of the machine, but it carries its offset, so the parsed
    // moment is the same in any zone.
    EXPECT_EQ(parse_rfc3339(format_rfc3339_local(t)).value(), t);
    // Shorter forms lose the fraction downwards, also before the epoch: one nanosecond before 1970
    // with 0 digits reads back as -1 second, not 0.
    EXPECT_EQ(parse_rfc3339(format_rfc3339_utc(t, 3)).value(), floor<milliseconds>(t));
    EXPECT_EQ(parse_rfc3339(format_rfc3339_utc(t, 0)).value(), floor<seconds>(t));
  }
}

TEST(TimeUnix, CountsFromTheEpoch) {
  EXPECT_EQ(unix_nanos(kSample), 1'797'224'551'123'456'789LL);
  EXPECT_EQ(unix_millis(kSample), 1'797'224'551'123LL);
  // Division toward zero would give 0 here and place the moment after the epoch's start.
  EXPECT_EQ(unix_millis(from_unix_nanos(-1)), -1);  // floored, not cut toward zero
  EXPECT_EQ(from_unix_nanos(unix_nanos(kSample)), kSample);
  EXPECT_EQ(from_unix_millis(1'797'224'551'123LL), floor<milliseconds>(kSample));
}

// Sets TZ for one test and puts the previous value back afterwards.
class LocalTime : public ::testing::Test {
 protected:
  void SetUp() override {
    // The value is copied into a string because the pointer from getenv may become invalid once
    // setenv changes the variable.
    if (const char* old = std::getenv("TZ")) saved_ = old;
  }
  void TearDown() override {
    if (saved_) {
      // A variable that was set, even to an empty string, is written back; one that was absent is
      // removed, since the C library treats the two differently.
      setenv("TZ", saved_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // Makes the C library read the restored TZ; without it the zone of the last case could stay in
    // effect.
    tzset();
  }
  // The last argument of setenv allows overwriting, which the case loops need as they switch zones
  // within one test.
  static void use_zone(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }

 private:
  // Empty when TZ was not set before the test, as opposed to holding an empty string.
  std::optional<std::string> saved_;
};

TEST_F(LocalTime, FormatsPatternsInTheZoneOfTz) {
  struct Case {
    const char* zone;
    std::string pattern;
    std::string expected;
  };
  // %.3f writes the dot itself and %3f only the digits. Shanghai is eight hours ahead, so 05:02
  // becomes 13:02, while New York is five behind and shows 00:02 on the same date.
  const std::vector<Case> cases = {
      {"Asia/Shanghai", "%Y-%m-%d", "2026-12-14"},
      {"Asia/Shanghai", "%Y-%m-%d %H:%M:%S%.3f", "2026-12-14 13:02:31.123"},
      {"Asia/Shanghai", "%Y%m%d-%H%M%S", "20261214-130231"},
      {"Asia/Shanghai", "%Y%m%d%H%M%S%3f", "20261214130231123"},
      {"Asia/Shanghai", "%Y%m%d-%H%M%S-%3f", "20261214-130231-123"},
      {"Asia/Shanghai", "%Y-%m-%d %H:%M", "2026-12-14 13:02"},
      {"Asia/Shanghai", "%.6f|%.9f|%6f|%9f", ".123456|.123456789|123456|123456789"},
      {"Asia/Shanghai", "100%% %%3f %%.3f", "100% %3f %.3f"},  // escaped percent signs stay literal
      {"Asia/Shanghai", "", ""},
      {"UTC", "%Y-%m-%d %H:%M:%S%.3f", "2026-12-14 05:02:31.123"},
      {"America/New_York", "%Y-%m-%d %H:%M:%S", "2026-12-14 00:02:31"},
  };
  for (const auto& c : cases) {
    use_zone(c.zone);
    auto text = format_local(kSample, c.pattern);
    ASSERT_TRUE(text) << c.pattern;
    EXPECT_EQ(*text, c.expected) << c.zone << " " << c.pattern;
  }
}

TEST_F(LocalTime, WritesRfc3339WithTheLocalOffset) {
  struct Case {
    const char* zone;
    TimePoint t;
    std::string expected;
    // Positive east of UTC.
    seconds offset;
  };
  const TimePoint summer = sys_days{2025y / 7 / 1} + 12h;
  // New York appears twice because the offset belongs to the moment, not just the zone: -05:00 in
  // December and -04:00 in July. For St. John's the sign covers hours and minutes alike, so 12:00
  // UTC becomes 09:30.
  const std::vector<Case> cases = {
      {"Asia/Shanghai", kSample, "2026-12-14T13:02:31.123456789+08:00", 8h},
      {"UTC", kSample, "2026-12-14T05:02:31.123456789+00:00", 0s},
      {"America/New_York", kSample, "2026-12-14T00:02:31.123456789-05:00", -5h},
      {"America/New_York", summer, "2025-07-01T08:00:00-04:00", -4h},
      {"America/St_Johns", summer, "2025-07-01T09:30:00-02:30", -(2h + 30min)},
      {"Asia/Kolkata", summer, "2025-07-01T17:30:00+05:30", 5h + 30min},
  };
  for (const auto& c : cases) {
    use_zone(c.zone);
    EXPECT_EQ(format_rfc3339_local(c.t), c.expected) << c.zone;
    EXPECT_EQ(local_offset(c.t), c.offset) << c.zone;
  }
  use_zone("Asia/Shanghai");
  EXPECT_EQ(format_rfc3339_local(kSample, 3), "2026-12-14T13:02:31.123+08:00");
}

TEST_F(LocalTime, FollowsTzChangesWithoutRestart) {
  // Plain setenv is used instead of use_zone, without tzset, so format_local itself has to notice
  // the new value.
  setenv("TZ", "Asia/Shanghai", 1);
  EXPECT_EQ(format_local(kSample, "%H").value(), "13");
  setenv("TZ", "UTC", 1);
  EXPECT_EQ(format_local(kSample, "%H").value(), "05");
}

TEST(TimeClock, FakeClockMovesOnlyWhenTold) {
  FakeClock clock(kSample);
  // The starting value of the steady clock is not fixed, so only differences from it are compared.
  const SteadyPoint steady0 = clock.steady_now();
  EXPECT_EQ(clock.now(), kSample);
  clock.advance(1500ms);
  EXPECT_EQ(clock.now(), kSample + 1500ms);
  EXPECT_EQ(clock.steady_now() - steady0, 1500ms);
  clock.set(TimePoint{});  // the wall clock may jump back; the steady clock does not
  EXPECT_EQ(clock.now(), TimePoint{});
  EXPECT_EQ(clock.steady_now() - steady0, 1500ms);

  const Clock& real = system_clock();
  const SteadyPoint a = real.steady_now();
  // Two readings may be equal when the clock has not ticked between them, hence LE rather than LT.
  EXPECT_LE(a, real.steady_now());
  // A loose lower bound of about December 2016, which shows that now() counts from the right epoch
  // without depending on the current date.
  EXPECT_GT(real.now(), kSample - years(10));
}

}  // namespace
}  // namespace mirevak::base
