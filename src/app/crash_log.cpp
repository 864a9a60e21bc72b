/*
 * Turns fatal signals, std::terminate and explicit panics into a crash report that is appended to
 * a log file and echoed to standard error. Each route passes a per-thread gate, gathers the report
 * and writes it, then lets the process end; report_crash alone returns to its caller.
 * install_crash_handler saves the handlers it replaces, and the new ones hand control on to them
 * after reporting.
 */
#include "app/crash_log.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "app/config_dir.h"
#include "app/logging.h"
#include "app/thread_names.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

struct FatalSignal {
  int number;
  const char* name;
};

constexpr std::array<FatalSignal, 5> kFatalSignals = {{
    {SIGSEGV, "SIGSEGV"},
    {SIGABRT, "SIGABRT"},
    {SIGBUS, "SIGBUS"},
    {SIGFPE, "SIGFPE"},
    {SIGILL, "SIGILL"},
}};

std::terminate_handler previous_terminate = nullptr;
// Slot i holds the action replaced for kFatalSignals[i], so both arrays are read with the same
// index.
std::array<struct sigaction, kFatalSignals.size()> previous_actions{};
// The crash log's path as resolved at installation; the signal path uses it
// while no directory is recorded, so that it never runs the folder
// resolution (and its logging) inside a signal handler.
std::atomic<const fs::path*> installed_crash_log{nullptr};
thread_local bool reported = false;

// Room for the handler when a thread's own stack has overflowed.
alignas(16) char alternate_stack[256 * 1024];

// Continues after short writes: if 60 of 100 bytes go out, the remaining 40 are tried next. An
// interrupted write is retried; any other failure drops the rest.
void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

CrashReport gather_report(const std::optional<std::string>& text, const CrashLocation& where) {
  CrashReport report;
  report.time = crash_time_text(base::system_clock().now());
  try {
    report.system = system_information();
  } catch (...) {
    report.system = "Failed to get system info";
  }
  report.message = crash_message(text, where);
  report.location = where;
  report.backtrace = capture_backtrace();
  return report;
}

// Failure to create the folder or open the log is tolerated, since the report still goes to
// standard error.
void write_report(const fs::path& crash_log, const std::string& report) {
  std::error_code ignored;
  if (crash_log.has_parent_path()) fs::create_directories(crash_log.parent_path(), ignored);
  const int fd = ::open(crash_log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd >= 0) {
    // One write, so that concurrent reports never interleave.
    [[maybe_unused]] const ssize_t written = ::write(fd, report.data(), report.size());
    write_all(STDERR_FILENO, "\n[MirevakVorn] Crash log saved to: " + crash_log.string() + "\n");
    ::close(fd);
  }
  write_all(STDERR_FILENO, report + "\n");
}

// The flag is set before any report is gathered and is never cleared, so an abort raised while
// reporting, or after it, cannot start a second report on the same thread.
bool begin_report() {
  if (reported) return false;
  reported = true;
  return true;
}

// Rethrowing is how the type of the exception is found; no exception, or one of another type,
// gives no text.
std::optional<std::string> current_exception_text() {
  const std::exception_ptr current = std::current_exception();
  if (!current) return std::nullopt;
  try {
    std::rethrow_exception(current);
  } catch (const std::exception& e) {
    return std::string(e.what());
  } catch (const std::string& text) {
    return text;
  } catch (const char* text) {
    return std::string(text);
  } catch (...) {
  }
  return std::nullopt;
}

void on_terminate() {
  if (begin_report()) {
    const std::string report = format_crash_report(gather_report(current_exception_text(), unknown_crash_location()));
    write_report(crash_log_path(), report);
  }
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

void on_fatal_signal(int number, siginfo_t*, void*) {
  const int saved_errno = errno;
  // Stops at the last slot at the latest, so the index stays valid for both arrays: SIGBUS gives
  // 2.
  std::size_t index = 0;
  while (index + 1 < kFatalSignals.size() && kFatalSignals[index].number != number) ++index;

  if (begin_report()) {
    const fs::path* recorded = recorded_log_base_dir();
    const fs::path* installed = installed_crash_log.load(std::memory_order_acquire);
    const std::string message = std::string("fatal signal ") + kFatalSignals[index].name;
    const std::string report = format_crash_report(gather_report(message, unknown_crash_location()));
    if (recorded != nullptr) {
      write_report(*recorded / kCrashLogName, report);
    } else if (installed != nullptr) {
      write_report(*installed, report);
    } else {
      write_all(STDERR_FILENO, report + "\n");
    }
  }

  // Hand the signal back to whoever had it before (normally the default
  // action, which ends the process with this signal once we return).
  struct sigaction previous = previous_actions[index];
  // An ignored signal would be discarded when raised again and the process would carry on, so the
  // default action takes its place. SA_SIGINFO is tested first because it decides which handler
  // member is in use.
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  ::sigaction(number, &previous, nullptr);
  ::raise(number);
  errno = saved_errno;
}

void install_signal_handlers() {
  stack_t stack{};
  stack.ss_sp = alternate_stack;
  stack.ss_size = sizeof alternate_stack;
  ::sigaltstack(&stack, nullptr);

  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i].number, &action, &previous_actions[i]);
  }
}

}  // namespace

// Must run only once: a second call would save these handlers as their own predecessors, and
// handing over would lead back here.
void install_crash_handler() {
  current_thread_number();
  // The first backtrace() loads the unwinder; do it now rather than in a
  // signal handler.
  void* warm_up[1];
  ::backtrace(warm_up, 1);
  // Stored before the signal handlers go in, and never freed because a handler may read it at any
  // later moment.
  installed_crash_log.store(new fs::path(crash_log_path()), std::memory_order_release);
  previous_terminate = std::set_terminate(on_terminate);
  install_signal_handlers();
}

bool report_crash(const std::optional<std::string>& text, const CrashLocation& where) {
  if (!begin_report()) return false;
  write_report(crash_log_path(), format_crash_report(gather_report(text, where)));
  return true;
}

// The abort raises SIGABRT, whose handler finds this thread already reported and only passes the
// signal on.
void panic(std::source_location where) {
  report_crash(std::nullopt, CrashLocation{where.file_name(), where.line(), where.column()});
  std::abort();
}

void panic(std::string_view message, std::source_location where) {
  report_crash(std::string(message), CrashLocation{where.file_name(), where.line(), where.column()});
  std::abort();
}

}  // namespace mirevak::app
