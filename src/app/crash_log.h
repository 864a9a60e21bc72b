#pragma once
// The crash handler. Every fatal failure of a thread appends one crash
// report to "crash.log" in the configuration directory (one write, append
// mode, so reports of concurrent failures follow one another), prints the
// file's path and the report to standard error, and then lets the failure
// take its usual course.
//
// Failures covered: panic() (a broken invariant), an uncaught exception or
// any other std::terminate, and the fatal signals SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE and SIGILL.

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "app/crash_report.h"

namespace mirevak::app {

// Installs the terminate handler (around the one installed before) and the
// fatal-signal handlers. Call once from the main thread at process start,
// before anything else runs; it also numbers the main thread first.
void install_crash_handler();

// Ends the process for a broken invariant: writes the crash report, then
// aborts. Without a message the report reads "panicked at file:line:column".
[[noreturn]] void panic(std::source_location where = std::source_location::current());
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Writes one report for the calling thread to the crash log and standard
// error, at most once per thread (a crash while reporting, or the abort that
// follows a report, adds none). Answers whether it wrote.
bool report_crash(const std::optional<std::string>& text, const CrashLocation& where);

}  // namespace mirevak::app
