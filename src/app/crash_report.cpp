/*
 * Builds the text of a crash report and gathers the parts that go into it: time, message, system
 * block and backtrace. The gathering functions describe the calling thread and its stack, so they
 * have to run on the thread that failed. They allocate and format freely, which suits ordinary
 * code but not a signal handler. A part that can't be determined is replaced by a placeholder such
 * as "unknown", so the report keeps its layout.
 */
#include "app/crash_report.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fmt/format.h>

#include "app/thread_names.h"
#include "app/version.h"

namespace mirevak::app {

namespace {

const std::string kRule80(80, '=');
const std::string kRule40(40, '-');
const std::string kIndent(9, ' ');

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
  // ERANGE means the path didn't fit, so the buffer doubles and the call is repeated. The last
  // size tried is 2 MiB; any other error ends the search at once.
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE || buffer.size() > (1u << 20)) return "unknown";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string demangled(const char* symbol) {
  int status = 0;
  char* readable = abi::__cxa_demangle(symbol, nullptr, nullptr, &status);
  // Names that aren't mangled C++ names, such as "main", fail here and are returned unchanged.
  if (status != 0 || readable == nullptr) return symbol;
  std::string out(readable);
  // __cxa_demangle allocated the text with malloc, so it has to be released with free once copied.
  std::free(readable);
  return out;
}

std::string frame_text(int index, void* address) {
  const auto at = reinterpret_cast<std::uintptr_t>(address);
  Dl_info info{};
  std::string symbol = "<unknown>";
  std::string module = "<unknown>";
  // Without a module to measure from, the offset shown is the raw address itself. With one it is
  // relative to the load base: 0x7f10 in a module loaded at 0x7000 gives 0xf10.
  std::uintptr_t offset = at;
  if (::dladdr(address, &info) != 0) {
    if (info.dli_sname != nullptr) {
      symbol = demangled(info.dli_sname) +
               fmt::format(" + 0x{:x}", at - reinterpret_cast<std::uintptr_t>(info.dli_saddr));
    }
    if (info.dli_fname != nullptr && info.dli_fname[0] != '\0') module = info.dli_fname;
    offset = at - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  }
  return fmt::format("{:>4}: {}\n{:13}at {} (+0x{:x})", index, symbol, "", module, offset);
}

}  // namespace

CrashLocation unknown_crash_location() { return CrashLocation{"unknown", 0, 0}; }

std::string format_crash_report(const CrashReport& r) {
  std::string out;
  out += "\n" + kRule80 + "\n";
  out += "[CRASH REPORT] " + r.time + "\n";
  out += kRule80 + "\n\n";
  out += kRule40 + "\nSystem Information\n" + kRule40 + "\n";
  out += r.system + "\n\n";
  out += kRule40 + "\nError Details\n" + kRule40 + "\n";
  out += "Message: " + r.message + "\n\n";
  out += "Location: File: " + r.location.file + "\n";
  out += kIndent + "Line: " + std::to_string(r.location.line) + "\n";
  out += kIndent + "Column: " + std::to_string(r.location.column) + "\n\n";
  out += kRule40 + "\nStack Trace (Backtrace)\n" + kRule40 + "\n";
  out += r.backtrace + "\n\n";
  out += kRule80 + "\n";
  return out;
}

std::string crash_time_text(base::TimePoint now) {
  try {
    if (auto local = base::format_local(now, "%Y-%m-%d %H:%M:%S%.3f")) return *local;
  } catch (...) {
    // Whatever went wrong, the report still gets a time.
  }
  return unix_time_text(now);
}

std::string unix_time_text(base::TimePoint now) {
  const std::int64_t millis = base::unix_millis(now);
  // A time before 1970 would give a negative remainder and a garbled fraction. Otherwise 5007 ms
  // becomes "unix:5.007".
  if (millis < 0) return "unknown";
  return fmt::format("unix:{}.{:03}", millis / 1000, millis % 1000);
}

std::string crash_message(const std::optional<std::string>& text, const CrashLocation& where) {
  // A text that is present but empty is still used as it is; only a missing one falls back to the
  // location.
  if (text) return *text;
  return fmt::format("panicked at {}:{}:{}", where.file, where.line, where.column);
}

std::string system_information() {
  return fmt::format("OS: {} ({})\nArch: {}\nApp Version: {}\nWorking Dir: {}\nThread: {} (ID: ThreadId({}))", kOsName,
                     kOsFamily, kArch, kAppVersion, working_dir(), current_thread_name(), current_thread_number());
}

std::string capture_backtrace() {
  void* frames[128];
  const int count = ::backtrace(frames, 128);
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += "\n";
    out += frame_text(i, frames[i]);
  }
  return out;
}

}  // namespace mirevak::app
