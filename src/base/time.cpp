/*
 * Supplies the real and the settable clock, and converts between time points and text. Formatting
 * splits an instant into floored seconds and a non-negative nanosecond rest; the seconds become
 * calendar fields through std::chrono for UTC or localtime_r for local time, and the rest becomes
 * the fraction. RFC 3339 parsing runs the other way: a cursor reads the fields in order, then they
 * are range-checked and summed into nanoseconds with overflow checks.
 */
#include "base/time.h"

#include <time.h>

#include <cstdlib>
#include <optional>

#include <fmt/format.h>

namespace mirevak::base {

namespace chr = std::chrono;

// --- clocks --------------------------------------------------------------

TimePoint SystemClock::now() const { return chr::system_clock::now(); }
SteadyPoint SystemClock::steady_now() const { return chr::steady_clock::now(); }

const Clock& system_clock() {
  // Built on first use, which the language makes thread-safe, so there is no initialisation order
  // to mind.
  static const SystemClock clock;
  return clock;
}

FakeClock::FakeClock(TimePoint start) : now_(start), steady_() {}

TimePoint FakeClock::now() const {
  std::lock_guard lock(mutex_);
  return now_;
}

SteadyPoint FakeClock::steady_now() const {
  std::lock_guard lock(mutex_);
  return steady_;
}

void FakeClock::set(TimePoint t) {
  std::lock_guard lock(mutex_);
  now_ = t;
}

void FakeClock::advance(chr::nanoseconds d) {
  // One lock covers both additions, so a reader that has seen the new wall time cannot then read
  // the old steady time.
  std::lock_guard lock(mutex_);
  now_ += chr::duration_cast<TimePoint::duration>(d);
  steady_ += chr::duration_cast<SteadyPoint::duration>(d);
}

// --- Unix epoch counts ---------------------------------------------------

std::int64_t unix_nanos(TimePoint t) { return chr::duration_cast<chr::nanoseconds>(t.time_since_epoch()).count(); }

// Floors instead of truncating: one nanosecond before the epoch is -1 ms, not 0.
std::int64_t unix_millis(TimePoint t) { return chr::floor<chr::milliseconds>(t.time_since_epoch()).count(); }

TimePoint from_unix_nanos(std::int64_t nanos) {
  return TimePoint(chr::duration_cast<TimePoint::duration>(chr::nanoseconds(nanos)));
}

TimePoint from_unix_millis(std::int64_t millis) {
  return TimePoint(chr::duration_cast<TimePoint::duration>(chr::milliseconds(millis)));
}

// --- formatting helpers --------------------------------------------------

namespace {

constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

struct CivilTime {
  int year, month, day, hour, minute, second;
  std::int64_t nanos;  // 0 .. 999'999'999
};

// Whole seconds since the epoch (floored) and the nanoseconds past them.
std::pair<std::int64_t, std::int64_t> split_seconds(TimePoint t) {
  const std::int64_t ns = unix_nanos(t);
  std::int64_t secs = ns / kNanosPerSecond;
  std::int64_t rest = ns % kNanosPerSecond;
  // Integer division truncates toward zero, so a time before the epoch leaves a negative rest: -1
  // ns gives 0 s and -1 ns, corrected here to -1 s and 999'999'999 ns.
  if (rest < 0) {
    rest += kNanosPerSecond;
    secs -= 1;
  }
  return {secs, rest};
}

CivilTime utc_civil(TimePoint t) {
  const auto [secs, nanos] = split_seconds(t);
  const auto day = chr::floor<chr::days>(chr::sys_seconds(chr::seconds(secs)));
  const chr::year_month_day ymd(day);
  // Since the day was floored, this stays within 0 .. 86399 before 1970 too: second -1 belongs to
  // 1969-12-31, which starts at -86400, and gives 86399, that is 23:59:59.
  const std::int64_t of_day = secs - chr::duration_cast<chr::seconds>(day.time_since_epoch()).count();
  return {static_cast<int>(ymd.year()),
          static_cast<int>(static_cast<unsigned>(ymd.month())),
          static_cast<int>(static_cast<unsigned>(ymd.day())),
          static_cast<int>(of_day / 3600),
          static_cast<int>(of_day / 60 % 60),
          static_cast<int>(of_day % 60),
          nanos};
}

// The local broken-down time; TZ is re-read first so a changed zone counts.
std::optional<struct tm> local_tm(std::int64_t secs) {
  // POSIX does not require localtime_r to read TZ itself, as it does for localtime.
  tzset();
  const auto tt = static_cast<time_t>(secs);
  struct tm out {};
  if (localtime_r(&tt, &out) == nullptr) return std::nullopt;
  return out;
}

// "" or "." plus digits; see kFewestDigits.
std::string fraction_text(std::int64_t nanos, int digits) {
  if (digits < 0) {
    if (nanos == 0) return "";
    // 250'000'000 divides by a million and needs 3 digits; 123'456'700 does not even divide by a
    // thousand, so it takes all 9.
    digits = nanos % 1'000'000 == 0 ? 3 : nanos % 1'000 == 0 ? 6 : 9;
  }
  if (digits == 0) return "";
  if (digits > 9) digits = 9;
  // Padding to nine places first keeps the leading zeros: 5'000'000 becomes "005000000", which cut
  // to 3 digits gives ".005".
  return "." + fmt::format("{:09}", nanos).substr(0, static_cast<std::size_t>(digits));
}

std::string civil_text(const CivilTime& c) {
  return fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", c.year, c.month, c.day, c.hour, c.minute, c.second);
}

std::string offset_text(long offset_seconds) {
  // The sign is taken before dividing because -1800 / 3600 is 0 and would lose it; the result is
  // "-00:30".
  const char sign = offset_seconds < 0 ? '-' : '+';
  const long abs = std::labs(offset_seconds);
  return fmt::format("{}{:02}:{:02}", sign, abs / 3600, abs / 60 % 60);
}

}  // namespace

// --- RFC 3339 ------------------------------------------------------------

std::string format_rfc3339_utc(TimePoint t, int fraction_digits, UtcMark mark) {
  const CivilTime c = utc_civil(t);
  return civil_text(c) + fraction_text(c.nanos, fraction_digits) + (mark == UtcMark::Z ? "Z" : "+00:00");
}

std::string format_utc_timestamp(TimePoint t) { return format_rfc3339_utc(t, kFewestDigits, UtcMark::NumericOffset); }

std::string format_rfc3339_local(TimePoint t, int fraction_digits) {
  const auto [secs, nanos] = split_seconds(t);
  const auto tm = local_tm(secs);
  if (!tm) return format_rfc3339_utc(t, fraction_digits, UtcMark::NumericOffset);
  // struct tm counts years from 1900 and months from 0.
  const CivilTime c{tm->tm_year + 1900, tm->tm_mon + 1, tm->tm_mday, tm->tm_hour, tm->tm_min, tm->tm_sec, nanos};
  return civil_text(c) + fraction_text(nanos, fraction_digits) + offset_text(tm->tm_gmtoff);
}

namespace {

// A cursor over the text being parsed; every read checks the bounds.
struct Reader {
  std::string_view text;
  std::size_t pos = 0;

  bool at_end() const { return pos == text.size(); }
  std::optional<char> peek() const {
    if (at_end()) return std::nullopt;
    return text[pos];
  }
  bool is_digit() const { return !at_end() && text[pos] >= '0' && text[pos] <= '9'; }
  bool take(char c) {
    // At the end of the text peek() is empty and equals no character. A mismatch leaves the cursor
    // in place, so callers can try alternatives in turn.
    if (peek() != c) return false;
    ++pos;
    return true;
  }
  // Takes exactly `width` digits. On failure the cursor may already have passed some of them, so
  // the caller has to give up, not retry.
  std::optional<int> number(int width) {
    int value = 0;
    for (int i = 0; i < width; ++i) {
      if (!is_digit()) return std::nullopt;
      value = value * 10 + (text[pos++] - '0');
    }
    return value;
  }
};

tl::unexpected<AppError> not_rfc3339(std::string_view text) {
  return fail(AppError::invalid_input(fmt::format("not an RFC 3339 date and time: {}", text)));
}

}  // namespace

Result<TimePoint> parse_rfc3339(std::string_view text) {
  Reader r{text};
  const auto year = r.number(4);
  if (!year || !r.take('-')) return not_rfc3339(text);
  const auto month = r.number(2);
  if (!month || !r.take('-')) return not_rfc3339(text);
  const auto day = r.number(2);
  if (!day || !(r.take('T') || r.take('t') || r.take(' '))) return not_rfc3339(text);
  const auto hour = r.number(2);
  if (!hour || !r.take(':')) return not_rfc3339(text);
  const auto minute = r.number(2);
  if (!minute || !r.take(':')) return not_rfc3339(text);
  const auto second = r.number(2);
  if (!second) return not_rfc3339(text);

  std::int64_t nanos = 0;
  if (r.take('.')) {
    if (!r.is_digit()) return not_rfc3339(text);
    int digits = 0;
    for (; r.is_digit(); ++r.pos, ++digits) {
      // Digits after the ninth are still consumed, so that the offset is found behind them, but no
      // longer counted.
      if (digits < 9) nanos = nanos * 10 + (text[r.pos] - '0');
    }
    // Scales a short fraction up to nanoseconds: ".25" reads as 25 and seven more steps make it
    // 250'000'000.
    for (; digits < 9; ++digits) nanos *= 10;
  }

  long offset_seconds = 0;
  if (!(r.take('Z') || r.take('z'))) {
    const auto sign = r.peek();
    // A text that ends without any offset is refused here too, since the empty peek differs from
    // both signs.
    if (sign != '+' && sign != '-') return not_rfc3339(text);
    ++r.pos;
    const auto off_h = r.number(2);
    if (!off_h || !r.take(':')) return not_rfc3339(text);
    const auto off_m = r.number(2);
    if (!off_m || *off_h > 23 || *off_m > 59) return not_rfc3339(text);
    offset_seconds = (*off_h * 3600L + *off_m * 60L) * (sign == '-' ? -1 : 1);
  }
  if (!r.at_end()) return not_rfc3339(text);

  const chr::year_month_day ymd{chr::year(*year), chr::month(static_cast<unsigned>(*month)),
                                chr::day(static_cast<unsigned>(*day))};
  // A leap second (:60) is accepted and lands on the following second.
  if (!ymd.ok() || *hour > 23 || *minute > 59 || *second > 60) return not_rfc3339(text);

  // The offset is subtracted because the written time is ahead of UTC by that much: 08:00:00+08:00
  // is 00:00:00 UTC.
  const std::int64_t secs = chr::sys_days(ymd).time_since_epoch().count() * 86400LL + *hour * 3600LL + *minute * 60LL +
                            *second - offset_seconds;
  std::int64_t total = 0;
  // Nanoseconds in 64 bits reach only about 292 years either side of 1970, so a well-formed date
  // in the year 9999 overflows.
  if (__builtin_mul_overflow(secs, kNanosPerSecond, &total) || __builtin_add_overflow(total, nanos, &total)) {
    return fail(AppError::invalid_input(fmt::format("date and time out of range: {}", text)));
  }
  return from_unix_nanos(total);
}

// --- local time ----------------------------------------------------------

namespace {

// Replaces the fractional-second extensions with their digits, leaving every
// other conversion (and "%%") for strftime.
std::string expand_fractions(std::string_view pattern, std::int64_t nanos) {
  std::string out;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%' || i + 1 == pattern.size()) {
      out += pattern[i];
      continue;
    }
    const std::string_view rest = pattern.substr(i + 1);
    const bool point = rest.size() >= 3 && rest[0] == '.' && rest[2] == 'f';
    const bool bare = rest.size() >= 2 && rest[1] == 'f';
    const char width = point ? rest[1] : bare ? rest[0] : '\0';
    if (width == '3' || width == '6' || width == '9') {
      const std::string digits = fraction_text(nanos, width - '0');
      out += point ? digits : digits.substr(1);
      // Lands on the "f"; the loop's own ++i then steps past it.
      i += point ? 3 : 2;
    } else {
      out += '%';
      // Copying the next character along with the "%" keeps "%%" together. In "%%3f" the second
      // "%" is therefore not taken for the start of "%3f".
      out += pattern[++i];
    }
  }
  return out;
}

std::optional<std::string> run_strftime(const std::string& format, const struct tm& tm) {
  // A trailing blank tells "empty result" apart from "buffer too small".
  const std::string padded = format + " ";
  // Tries buffers of 128, 512, 2048 bytes and so on up to 524288 before giving up.
  for (std::size_t size = 128; size <= (1u << 20); size *= 4) {
    std::string buffer(size, '\0');
    const std::size_t n = strftime(buffer.data(), buffer.size(), padded.c_str(), &tm);
    if (n > 0) {
      // n counts the padding blank but not the closing NUL, so n - 1 drops just the blank.
      buffer.resize(n - 1);
      return buffer;
    }
  }
  return std::nullopt;
}

}  // namespace

Result<std::string> format_local(TimePoint t, std::string_view pattern) {
  const auto [secs, nanos] = split_seconds(t);
  const auto tm = local_tm(secs);
  if (!tm) return fail(AppError::message("local time cannot be worked out"));
  // Fractions are filled in first because struct tm has no field below the second for strftime to
  // use.
  auto text = run_strftime(expand_fractions(pattern, nanos), *tm);
  if (!text) return fail(AppError::message("local time text too long"));
  return *text;
}

std::chrono::seconds local_offset(TimePoint t) {
  const auto tm = local_tm(split_seconds(t).first);
  // When the local time cannot be worked out, the offset counts as zero, the same as UTC.
  return chr::seconds(tm ? tm->tm_gmtoff : 0);
}

}  // namespace mirevak::base
