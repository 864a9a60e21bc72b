#pragma once
// Clocks, RFC 3339 texts and local-time formatting.
//
// Time points are std::chrono::system_clock::time_point (nanoseconds since
// the Unix epoch on this platform). Local time is the zone of the TZ
// environment variable, else the system's zone; changes to TZ are honoured
// on every call.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::base {

using TimePoint = std::chrono::system_clock::time_point;
using SteadyPoint = std::chrono::steady_clock::time_point;

// The time source every component takes instead of reading the clock itself.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint now() const = 0;
  virtual SteadyPoint steady_now() const = 0;
};

class SystemClock final : public Clock {
 public:
  TimePoint now() const override;
  SteadyPoint steady_now() const override;
};

// The process's real clock, for callers that are given no other.
const Clock& system_clock();

// A clock that moves only when told to; safe to share between threads.
class FakeClock final : public Clock {
 public:
  explicit FakeClock(TimePoint start = TimePoint{});
  TimePoint now() const override;
  SteadyPoint steady_now() const override;
  // Sets the wall clock; the steady clock is left alone (it never goes back).
  void set(TimePoint t);
  // Moves both clocks forward.
  void advance(std::chrono::nanoseconds d);

 private:
  mutable std::mutex mutex_;
  TimePoint now_;
  SteadyPoint steady_;
};

// --- Unix epoch counts ---------------------------------------------------

std::int64_t unix_nanos(TimePoint t);
std::int64_t unix_millis(TimePoint t);  // floored
TimePoint from_unix_nanos(std::int64_t nanos);
TimePoint from_unix_millis(std::int64_t millis);

// --- RFC 3339 ------------------------------------------------------------

// Fraction digits for the formatters: 0, 3, 6 or 9, or kFewestDigits for
// "none when the sub-second part is zero, else the fewest of 3, 6 and 9 that
// hold it exactly". Extra digits are cut, never rounded.
inline constexpr int kFewestDigits = -1;

// How UTC is marked: "Z" or the numeric offset "+00:00".
enum class UtcMark { Z, NumericOffset };

// "2026-12-14T05:02:31.123Z" (digits 3, UtcMark::Z).
std::string format_rfc3339_utc(TimePoint t, int fraction_digits = kFewestDigits, UtcMark mark = UtcMark::Z);

// The stored time stamp form: UTC, fewest digits, "+00:00"; such texts sort
// in time order as plain text. E.g. "2025-03-01T08:15:30.250+00:00".
std::string format_utc_timestamp(TimePoint t);

// Local time with its numeric offset, e.g. "2025-03-08T14:05:09.123456700+08:00".
// Should the local time be unknowable, the same instant is written in UTC.
std::string format_rfc3339_local(TimePoint t, int fraction_digits = kFewestDigits);

// Reads "YYYY-MM-DD(T|t| )HH:MM:SS[.fraction](Z|z|±HH:MM)" into a UTC time
// point. Fractions beyond nanoseconds are cut. Answers InvalidInput on any
// other form, an impossible date or time, or an instant out of range.
Result<TimePoint> parse_rfc3339(std::string_view text);

// --- local time ----------------------------------------------------------

// strftime patterns in local time, plus fractional seconds:
//   "%.3f", "%.6f", "%.9f"  a point and 3, 6 or 9 digits
//   "%3f", "%6f", "%9f"     the same digits without the point
// e.g. "%Y-%m-%d %H:%M:%S%.3f" -> "2026-12-14 13:02:31.123".
// Fails with a Message when the local time cannot be worked out.
Result<std::string> format_local(TimePoint t, std::string_view pattern);

// The local zone's offset from UTC at that instant (east positive).
std::chrono::seconds local_offset(TimePoint t);

}  // namespace mirevak::base
