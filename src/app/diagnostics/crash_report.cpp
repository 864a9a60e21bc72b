/*
 * Builds crash reports along two paths that end in the same template, add_report. The ordinary
 * path fills a CrashReport with allocated strings and renders it through GrowingText. The signal
 * path, write_signal_report, works in fixed buffers through FixedText and takes the system block
 * and UTC offset from what prepare_signal_report stored earlier. That preparation therefore has to
 * run before a fatal-signal handler can be entered. Both paths describe the calling thread and its
 * stack.
 */
#include "app/diagnostics/crash_report.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "app/diagnostics/thread_names.h"
#include "app/shell/version.h"

namespace mirevak::app {

namespace {

// These are views of literals, so they need no construction at run time and can be used inside a
// signal handler.
constexpr std::string_view kRule80 = "================================================================================";
constexpr std::string_view kRule40 = "----------------------------------------";
constexpr std::string_view kIndent = "         ";

constexpr const char* kOsName = "linux";
constexpr const char* kOsFamily = "unix";
#if defined(__x86_64__)
constexpr const char* kArch = "x86_64";
#elif defined(__aarch64__)
constexpr const char* kArch = "aarch64";
#else
constexpr const char* kArch = "unknown";
#endif

std::string working_dir() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // Only a path too long for the buffer is worth another try. Sizes run from 4096 up to 2 MiB,
    // after which the directory is reported as "unknown".
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "unknown";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string demangled(const char* symbol) {
  int status = 0;
  char* readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  // A symbol that isn't a mangled C++ name makes the call fail and is shown as it stands.
  if (status != 0 || readable == nullptr) return symbol;
  std::string out(readable);
  std::free(readable);
  return out;
}

// Appends to a std::string the way FixedText does, so that one layout
// serves both.
struct GrowingText {
  std::string text;
  void add(std::string_view part) { text += part; }
  void add_decimal(std::uint64_t value, int width = 0, char pad = ' ') {
    const std::string digits = std::to_string(value);
    // The width is a minimum: 7 at width 4 gets three pad characters in front, while 12345 is
    // written whole.
    if (width > static_cast<int>(digits.size())) text.append(static_cast<std::size_t>(width) - digits.size(), pad);
    text += digits;
  }
  void add_hex(std::uint64_t value) { text += fmt::format("{:x}", value); }
};

// One frame: its symbol (with the offset inside it) when the binary exports
// one, then the module with the offset inside it.
template <class Text>
void add_frame(Text& out, int index, void* address, std::string_view symbol_text) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info{};
  // dladdr can succeed without finding a symbol, so the module and its offset may be known while
  // the symbol line reads "<unknown>".
  const bool found = ::dladdr(address, &info) != 0;
  out.add_decimal(static_cast<std::uint64_t>(index), 4);
  out.add(": ");
  if (found && info.dli_sname != nullptr) {
    // An empty symbol_text selects the raw, possibly mangled name. The signal path relies on this,
    // since demangling allocates.
    out.add(symbol_text.empty() ? std::string_view(info.dli_sname) : symbol_text);
    out.add(" + 0x");
    out.add_hex(at - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
  } else {
    out.add("<unknown>");
  }
  out.add("\n             at ");
  const bool named = found && info.dli_fname != nullptr && info.dli_fname[0] != '\0';
  out.add(named ? std::string_view(info.dli_fname) : std::string_view("<unknown>"));
  out.add(" (+0x");
  // The offset counts from the module's load base, which keeps it comparable between runs that
  // load the module elsewhere. With no module found, the raw address is printed.
  out.add_hex(found ? at - reinterpret_cast<std::uintptr_t>(info.dli_fbase) : at);
  out.add(")");
}

template <class Text>
void add_report(Text& out, std::string_view time, std::string_view system, std::string_view message,
                const CrashLocation& location, std::string_view backtrace) {
  // The parts are passed on one by one instead of being joined first, so with FixedText nothing
  // here allocates. The system and backtrace texts come without a final newline; the layout adds
  // it.
  for (std::string_view part : {std::string_view("\n"),
                                kRule80,
                                std::string_view("\n[CRASH REPORT] "),
                                time,
                                std::string_view("\n"),
                                kRule80,
                                std::string_view("\n\n"),
                                kRule40,
                                std::string_view("\nSystem Information\n"),
                                kRule40,
                                std::string_view("\n"),
                                system,
                                std::string_view("\n\n"),
                                kRule40,
                                std::string_view("\nError Details\n"),
                                kRule40,
                                std::string_view("\nMessage: "),
                                message,
                                std::string_view("\n\nLocation: File: "),
                                std::string_view(location.file),
                                std::string_view("\n"),
                                kIndent,
                                std::string_view("Line: ")})
    out.add(part);
  out.add_decimal(location.line);
  out.add("\n");
  out.add(kIndent);
  out.add("Column: ");
  out.add_decimal(location.column);
  out.add("\n\n");
  out.add(kRule40);
  out.add("\nStack Trace (Backtrace)\n");
  out.add(kRule40);
  out.add("\n");
  out.add(backtrace);
  out.add("\n\n");
  out.add(kRule80);
  out.add("\n");
}

// Prepared by prepare_signal_report and never freed: the system block up to
// the thread line, and the local time's offset from UTC.
std::atomic<const std::string*> prepared_system_head{nullptr};
// Seconds to add to UTC. It stays 0, and the report's time then reads as UTC, until a local time
// has been obtained.
std::atomic<long> prepared_utc_offset{0};

std::string system_head() {
  return fmt::format("OS: {} ({})\nArch: {}\nApp Version: {}\nWorking Dir: {}\n", kOsName, kOsFamily, kArch,
                     kAppVersion, working_dir());
}

// Days since 1970-01-01 as a civil date (the proleptic Gregorian calendar).
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // Moves day 0 to 1 March of year 0, so that a leap day falls at the end of the counted year. Day
  // 0 of 1970 becomes 719468, which is era 4 with 135080 days left over, then year 369 of the era
  // and day 306 of that year. This gives month index 10 and, below, 1 January 1970.
  days += 719468;
  // An era is 400 years or 146097 days. The adjustment for negative days makes the division round
  // down, so the remainder stays within 0 to 146096.
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const auto doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  // Month index 0 is March, so 10 and 11 are January and February, which belong to the next civil
  // year; the year line adds one for them.
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2);
}

}  // namespace

CrashLocation unknown_crash_location() { return CrashLocation{"unknown", 0, 0}; }

std::string format_crash_report(const CrashReport& r) {
  GrowingText out;
  add_report(out, r.time, r.system, r.message, r.location, r.backtrace);
  // A member of a local object isn't moved out on return by itself; without the move the whole
  // report would be copied.
  return std::move(out.text);
}

void FixedText::add(std::string_view text) {
  // Text beyond the capacity is cut off silently, so size_ never passes capacity_ and a report
  // that is too long loses its end.
  const std::size_t n = std::min(text.size(), capacity_ - size_);
  std::memcpy(data_ + size_, text.data(), n);
  size_ += n;
}

void FixedText::add_decimal(std::uint64_t value, int width, char pad) {
  char digits[24];
  int n = 0;
  // The digits come out lowest first and are added in reverse below. The loop body runs at least
  // once, so 0 prints as "0"; a 64-bit value needs at most 20 places.
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  for (int i = n; i < width; ++i) add(std::string_view(&pad, 1));
  while (n > 0) add(std::string_view(&digits[--n], 1));
}

void FixedText::add_hex(std::uint64_t value) {
  // Sixteen digits are enough for 64 bits at four bits each.
  char digits[16];
  int n = 0;
  do {
    digits[n++] = "0123456789abcdef"[value & 0xf];
    value >>= 4;
  } while (value != 0);
  while (n > 0) add(std::string_view(&digits[--n], 1));
}

void prepare_signal_report() {
  // A repeated call keeps the first block, including the working directory of that time, because a
  // signal handler may already hold the pointer. The test and the store are separate steps, so
  // calls must not run concurrently.
  if (prepared_system_head.load() == nullptr) prepared_system_head.store(new std::string(system_head()));
  std::time_t now = std::time(nullptr);
  std::tm local{};
  // The conversion to local time is done here because localtime_r isn't async-signal-safe; the
  // handler just adds the stored offset.
  if (::localtime_r(&now, &local) != nullptr) prepared_utc_offset.store(local.tm_gmtoff);
  // The first backtrace() loads the unwinder; do it now rather than in a
  // signal handler.
  void* warm_up[1];
  ::backtrace(warm_up, 1);
}

// The caller must let one thread in at a time, because the trace buffer is shared; on_fatal_signal
// does so with signal_report_busy.
void write_signal_report(FixedText& out, std::string_view message) {
  char time_buffer[32];
  FixedText time(time_buffer, sizeof time_buffer);
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  const std::int64_t local = now.tv_sec + prepared_utc_offset.load();
  std::int64_t year = 0;
  unsigned month = 0, day = 0;
  // Rounds down for times before 1970 too: -1 second belongs to day -1, where plain division would
  // give day 0.
  civil_from_days(local >= 0 ? local / 86400 : (local - 86399) / 86400, year, month, day);
  // Brings the remainder into 0 to 86399, so -1 becomes 86399, or 23:59:59.
  const std::int64_t seconds = ((local % 86400) + 86400) % 86400;
  time.add_decimal(static_cast<std::uint64_t>(year), 4, '0');
  time.add("-");
  time.add_decimal(month, 2, '0');
  time.add("-");
  time.add_decimal(day, 2, '0');
  time.add(" ");
  time.add_decimal(static_cast<std::uint64_t>(seconds / 3600), 2, '0');
  time.add(":");
  time.add_decimal(static_cast<std::uint64_t>(seconds / 60 % 60), 2, '0');
  time.add(":");
  time.add_decimal(static_cast<std::uint64_t>(seconds % 60), 2, '0');
  time.add(".");
  // Padding keeps the fraction correct: 7250000 ns is 7 ms and prints as "007".
  time.add_decimal(static_cast<std::uint64_t>(now.tv_nsec / 1'000'000), 3, '0');

  char system_buffer[8192];
  FixedText system(system_buffer, sizeof system_buffer);
  // Without preparation the system block simply starts at the thread line.
  if (const std::string* head = prepared_system_head.load()) system.add(*head);
  system.add("Thread: ");
  system.add(current_thread_name_text());
  system.add(" (ID: ThreadId(");
  system.add_decimal(current_thread_number());
  system.add("))");

  // Static, so that these 32 KiB don't come out of the alternate signal stack the handler may be
  // running on.
  static char trace_buffer[32768];
  FixedText trace(trace_buffer, sizeof trace_buffer);
  void* frames[64];
  const int count = ::backtrace(frames, 64);
  for (int i = 0; i < count; ++i) {
    if (i > 0) trace.add("\n");
    add_frame(trace, i, frames[i], {});
  }
  // "unknown" fits in the string itself: no allocation.
  const CrashLocation unknown{"unknown", 0, 0};
  // A signal has no source location to offer, so the report shows "unknown" with line and column
  // 0; the backtrace tells where it happened.
  add_report(out, time.view(), system.view(), message, unknown, trace.view());
}

std::string crash_time_text(base::TimePoint now) {
  try {
    // An empty result and an exception both end in the Unix time below.
    if (auto local = base::format_local(now, "%Y-%m-%d %H:%M:%S%.3f")) return *local;
  } catch (...) {
    // Whatever went wrong, the report still gets a time.
  }
  return unix_time_text(now);
}

std::string unix_time_text(base::TimePoint now) {
  const std::int64_t millis = base::unix_millis(now);
  // Negative milliseconds would leave a negative remainder in the fraction. From 0 on, 5007 ms
  // prints as "unix:5.007".
  if (millis < 0) return "unknown";
  return fmt::format("unix:{}.{:03}", millis / 1000, millis % 1000);
}

std::string crash_message(const std::optional<std::string>& text, const CrashLocation& where) {
  // A message that is present but empty is kept; the location text is used only when there is
  // none.
  if (text) return *text;
  return fmt::format("panicked at {}:{}:{}", where.file, where.line, where.column);
}

std::string system_information() {
  // Builds the head anew instead of using the prepared one, so the working directory is the one at
  // the time of the failure.
  return fmt::format("{}Thread: {} (ID: ThreadId({}))", system_head(), current_thread_name(), current_thread_number());
}

std::string capture_backtrace() {
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  GrowingText out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out.add("\n");
    Dl_info info{};
    // The symbol is looked up here just to demangle it, which this path may do since it can
    // allocate. With no symbol the empty string goes along, and add_frame's own lookup prints
    // "<unknown>".
    const bool named = ::dladdr(frames[i], &info) != 0 && info.dli_sname != nullptr;
    add_frame(out, i, frames[i], named ? demangled(info.dli_sname) : std::string());
  }
  return std::move(out.text);
}

}  // namespace mirevak::app
