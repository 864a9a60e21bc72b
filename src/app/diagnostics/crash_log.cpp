#include "app/diagnostics/crash_log.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "app/configuration/config_dir.h"
#include "app/diagnostics/crash_reporting.h"
#include "app/diagnostics/logging.h"
#include "app/diagnostics/thread_names.h"
#include "base/thread_start.h"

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
std::array<struct sigaction, kFatalSignals.size()> previous_actions{};
// The crash log's folder as resolved at installation; the signal path uses
// it while no directory is recorded, so that it never
// runs the folder resolution (and its logging) inside a signal handler.
// Set once and never freed.
std::atomic<const fs::path*> installed_crash_dir{nullptr};
thread_local bool reported = false;

// One fatal-signal report at a time, built in this buffer.
std::atomic_flag signal_report_busy = ATOMIC_FLAG_INIT;
char signal_report_buffer[1 << 16];

// The thread that hands a fatal signal's report to crash reporting (which
// allocates and sends over the network, neither allowed in a signal
// handler): the handler writes a byte to its request pipe and waits for the
// answer on the other pipe.
std::atomic<int> forward_request_fd{-1};
std::atomic<int> forward_done_fd{-1};
std::atomic<const char*> forward_text{nullptr};
std::atomic<std::size_t> forward_size{0};
constexpr std::chrono::milliseconds kForwardLimit{2000};

void write_all(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

// Creates the missing folders of `dir` (mode 0700) without allocating.
void make_folders(std::string_view dir) {
  char prefix[4096];
  if (dir.size() >= sizeof prefix) return;
  for (std::size_t i = 1; i <= dir.size(); ++i) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::memcpy(prefix, dir.data(), i);
    prefix[i] = '\0';
    ::mkdir(prefix, 0700);
  }
}

int open_crash_log(const char* path) {
  return ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
}

// Appends the report to the crash log in one write, so that reports of
// concurrent failures never interleave, then prints the log's path and the
// report to standard error. Allocates nothing: the signal path uses it too.
void write_report(std::string_view dir, std::string_view report) {
  char path_buffer[4096];
  FixedText path(path_buffer, sizeof path_buffer - 1);
  path.add(dir);
  if (!dir.empty() && dir.back() != '/') path.add("/");
  path.add(kCrashLogName);
  path_buffer[path.view().size()] = '\0';
  make_folders(dir);
  const int fd = open_crash_log(path_buffer);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t written = ::write(fd, report.data(), report.size());
    write_all(STDERR_FILENO, "\n[MirevakVorn] Crash log saved to: ");
    write_all(STDERR_FILENO, path.view());
    write_all(STDERR_FILENO, "\n");
    ::close(fd);
  }
  write_all(STDERR_FILENO, report);
  write_all(STDERR_FILENO, "\n");
}

// Where the report goes: the recorded directory, else the one resolved at
// installation.
std::string_view crash_dir() {
  if (const fs::path* recorded = recorded_log_base_dir()) return recorded->native();
  if (const fs::path* installed = installed_crash_dir.load(std::memory_order_acquire)) return installed->native();
  return {};
}

// Hands a report to crash reporting, when it is on, and waits until it was
// sent or the time is up.
void forward_report(const std::string& report) {
  if (auto reporter = active_crash_reporter()) {
    reporter->capture_message(report, CrashLevel::Fatal);
    reporter->flush(kForwardLimit);
  }
}

void forward_from_signal(std::string_view report) {
  const int request = forward_request_fd.load();
  const int done = forward_done_fd.load();
  if (request < 0 || done < 0) return;
  forward_text.store(report.data());
  forward_size.store(report.size());
  if (::write(request, "r", 1) != 1) return;
  pollfd answer{done, POLLIN, 0};
  if (::poll(&answer, 1, static_cast<int>(kForwardLimit.count()) + 500) == 1) {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(done, &byte, 1);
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

bool begin_report() {
  if (reported) return false;
  reported = true;
  return true;
}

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

// A failure outside a signal handler: the report is written, then handed to
// crash reporting.
void report_now(const std::optional<std::string>& text, const CrashLocation& where) {
  const std::string report = format_crash_report(gather_report(text, where));
  write_report(log_base_dir().native(), report);
  forward_report(report);
}

void on_terminate() {
  if (begin_report()) report_now(current_exception_text(), unknown_crash_location());
  if (previous_terminate != nullptr) previous_terminate();
  std::abort();
}

// Async-signal-safe: everything it needs was prepared at installation; it
// formats into a fixed buffer and only writes, polls and re-raises.
void on_fatal_signal(int number, siginfo_t*, void*) {
  const int saved_errno = errno;
  std::size_t index = 0;
  while (index + 1 < kFatalSignals.size() && kFatalSignals[index].number != number) ++index;

  if (begin_report()) {
    while (signal_report_busy.test_and_set(std::memory_order_acquire)) {
      // Another thread is reporting; the process ends after it.
    }
    char message_buffer[64];
    FixedText message(message_buffer, sizeof message_buffer);
    message.add("fatal signal ");
    message.add(kFatalSignals[index].name);
    FixedText report(signal_report_buffer, sizeof signal_report_buffer);
    write_signal_report(report, message.view());
    write_report(crash_dir(), report.view());
    forward_from_signal(report.view());
    signal_report_busy.clear(std::memory_order_release);
  }

  // Hand the signal back to whoever had it before (normally the default
  // action, which ends the process with this signal once we return).
  struct sigaction previous = previous_actions[index];
  if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) previous.sa_handler = SIG_DFL;
  ::sigaction(number, &previous, nullptr);
  ::raise(number);
  errno = saved_errno;
}

// Every thread gets room for the handler beside its own stack, so that a
// thread whose stack overflowed is reported too. The room lives as long as
// its thread.
class AlternateStack {
 public:
  AlternateStack() {
    size_ = std::max<std::size_t>(kStackSize, SIGSTKSZ);
    memory_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory_ == MAP_FAILED) {
      memory_ = nullptr;
      return;
    }
    stack_t stack{};
    stack.ss_sp = memory_;
    stack.ss_size = size_;
    ::sigaltstack(&stack, nullptr);
  }
  ~AlternateStack() {
    if (memory_ == nullptr) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory_, size_);
  }

 private:
  static constexpr std::size_t kStackSize = std::size_t{256} * 1024;
  void* memory_ = nullptr;
  std::size_t size_ = 0;
};

void give_thread_alternate_stack() { static thread_local AlternateStack stack; }

void install_signal_handlers() {
  give_thread_alternate_stack();
  base::set_thread_start_step(give_thread_alternate_stack);

  struct sigaction action {};
  action.sa_sigaction = on_fatal_signal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
    ::sigaction(kFatalSignals[i].number, &action, &previous_actions[i]);
  }
}

}  // namespace

void install_crash_handler() {
  current_thread_number();
  prepare_signal_report();
  installed_crash_dir.store(new fs::path(crash_log_path().parent_path()), std::memory_order_release);
  previous_terminate = std::set_terminate(on_terminate);
  install_signal_handlers();
}

void start_crash_forwarding() {
  static std::once_flag started;
  std::call_once(started, [] {
    int request[2], done[2];
    if (::pipe2(request, O_CLOEXEC) != 0) return;
    if (::pipe2(done, O_CLOEXEC) != 0) {
      ::close(request[0]);
      ::close(request[1]);
      return;
    }
    std::thread([read_end = request[0], answer = done[1]] {
      base::run_thread_start_steps();
      for (;;) {
        char byte;
        const ssize_t n = ::read(read_end, &byte, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        forward_report(std::string(forward_text.load(), forward_size.load()));
        [[maybe_unused]] const ssize_t written = ::write(answer, "d", 1);
      }
    }).detach();
    forward_request_fd.store(request[1]);
    forward_done_fd.store(done[0]);
  });
}

bool report_crash(const std::optional<std::string>& text, const CrashLocation& where) {
  if (!begin_report()) return false;
  report_now(text, where);
  return true;
}

void panic(std::source_location where) {
  report_crash(std::nullopt, CrashLocation{where.file_name(), where.line(), where.column()});
  std::abort();
}

void panic(std::string_view message, std::source_location where) {
  report_crash(std::string(message), CrashLocation{where.file_name(), where.line(), where.column()});
  std::abort();
}

}  // namespace mirevak::app
