#pragma once
// The crash handler. Every fatal failure of a thread appends one crash
// report to "crash.log" in the configuration directory (one write, append
// mode, so reports of concurrent failures follow one another), prints the
// file's path and the report to standard error, hands the report to crash
// reporting when it is on (waiting up to 2 s for it to be sent), and then
// lets the failure take its usual course.
//
// The fatal-signal handler is async-signal-safe: what it needs is prepared
// at installation, the report is built in a fixed buffer, and crash
// reporting gets it through a thread of its own (start_crash_forwarding).
// Every thread the program starts has an alternate signal stack (see
// base/thread_start.h), so a stack overflow is reported on any of them.
//
// Failures covered: panic() (a broken invariant), an uncaught exception or
// any other std::terminate, and the fatal signals SIGSEGV, SIGABRT, SIGBUS,
// SIGFPE and SIGILL.

#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "app/diagnostics/crash_report.h"

namespace mirevak::app {

// Installs the terminate handler (around the one installed before) and the
// fatal-signal handlers. Call once from the main thread at process start,
// before anything else runs; it also numbers the main thread first.
void install_crash_handler();

// Starts the thread that passes fatal signals' reports to crash reporting;
// called when crash reporting starts. Once per process.
void start_crash_forwarding();

// Ends the process for a broken invariant: writes the crash report, then
// aborts. Without a message the report reads "panicked at file:line:column".
[[noreturn]] void panic(std::source_location where = std::source_location::current());
[[noreturn]] void panic(std::string_view message, std::source_location where = std::source_location::current());

// Writes one report for the calling thread to the crash log and standard
// error, at most once per thread (a crash while reporting, or the abort that
// follows a report, adds none). Answers whether it wrote.
bool report_crash(const std::optional<std::string>& text, const CrashLocation& where);

}  // namespace mirevak::app
