#pragma once
// The text of one crash report, as appended to "crash.log" and printed to
// standard error. The pieces are gathered by the crash handler; the layout
// lives here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/time.h"

namespace mirevak::app {

struct CrashLocation {
  std::string file;
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// Where a failure happened when nothing tells us (a signal, an uncaught
// exception).
CrashLocation unknown_crash_location();

struct CrashReport {
  std::string time;    // "YYYY-MM-DD HH:MM:SS.mmm", local
  std::string system;  // the five-line system block
  std::string message;
  CrashLocation location;
  std::string backtrace;
};

// The whole report: starts with a line feed (an empty line between two
// reports in the file) and ends with the closing rule and a line feed.
std::string format_crash_report(const CrashReport& report);

// A text built in place without allocating, for the fatal-signal handler:
// what does not fit is cut.
class FixedText {
 public:
  FixedText(char* buffer, std::size_t capacity) : data_(buffer), capacity_(capacity) {}
  void add(std::string_view text);
  void add_decimal(std::uint64_t value, int width = 0, char pad = ' ');
  void add_hex(std::uint64_t value);
  std::string_view view() const { return {data_, size_}; }
  void clear() { size_ = 0; }

 private:
  char* data_;
  std::size_t capacity_;
  std::size_t size_ = 0;
};

// The report of a fatal signal on the calling thread, built in `out` without
// allocating or locking: the local time with the offset taken at
// prepare_signal_report, the system block prepared then, and the stack
// with the symbols as the binary exports them (not demangled).
void prepare_signal_report();
void write_signal_report(FixedText& out, std::string_view message);

// The local time with milliseconds, else unix_time_text().
std::string crash_time_text(base::TimePoint now);
// "unix:<seconds>.<milliseconds, three digits>", or "unknown" before 1970.
std::string unix_time_text(base::TimePoint now);

// The failure's own text when it has one, else "panicked at file:line:column".
std::string crash_message(const std::optional<std::string>& text, const CrashLocation& where);

// OS, architecture, version, working folder and the calling thread.
// May throw (out of memory); the caller puts a fixed text in its place.
std::string system_information();

// The calling thread's stack, one numbered frame per entry: its symbol when
// the binary exports one, and the module with the offset inside it (for
// addr2line). No final line feed.
std::string capture_backtrace();

}  // namespace mirevak::app
