#include "app/diagnostics/thread_names.h"

#include <unistd.h>

#include <atomic>
#include <optional>

namespace mirevak::app {

namespace {

std::atomic<std::uint64_t> last_thread_number{0};
thread_local std::optional<std::string> given_name;
thread_local std::uint64_t thread_number = 0;

bool is_main_thread() { return gettid() == getpid(); }

}  // namespace

void set_current_thread_name(std::string name) { given_name = std::move(name); }

std::string current_thread_name() { return current_thread_name_text(); }

const char* current_thread_name_text() {
  if (given_name) return given_name->c_str();
  return is_main_thread() ? "main" : "unnamed";
}

std::uint64_t current_thread_number() {
  // Lock-free, so a signal handler may take the first number too.
  if (thread_number == 0) thread_number = last_thread_number.fetch_add(1, std::memory_order_relaxed) + 1;
  return thread_number;
}

}  // namespace mirevak::app
