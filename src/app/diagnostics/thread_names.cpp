#include "app/diagnostics/thread_names.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace mirevak::app {

namespace {

// Longer names are cut at a character boundary.
constexpr std::size_t kNameCapacity = 64;

// Plain, constant-initialised thread-local data only: the fatal-signal
// handler reads it on threads that may never have touched it, and a
// thread_local with a destructor is registered on its first use through
// calloc, which deadlocks when the signal arrived inside malloc.
std::atomic<std::uint64_t> last_thread_number{0};
thread_local char given_name[kNameCapacity] = {};
thread_local std::uint64_t thread_number = 0;

bool is_main_thread() { return gettid() == getpid(); }

}  // namespace

void set_current_thread_name(std::string name) {
  std::size_t size = std::min(name.size(), kNameCapacity - 1);
  // Back up to the start of a UTF-8 sequence when the cut splits one.
  if (size < name.size()) {
    while (size > 0 && (static_cast<unsigned char>(name[size]) & 0xC0) == 0x80) --size;
  }
  std::memcpy(given_name, name.data(), size);
  given_name[size] = '\0';
}

std::string current_thread_name() { return current_thread_name_text(); }

const char* current_thread_name_text() {
  if (given_name[0] != '\0') return given_name;
  return is_main_thread() ? "main" : "unnamed";
}

std::uint64_t current_thread_number() {
  // Lock-free, so a signal handler may take the first number too.
  if (thread_number == 0) thread_number = last_thread_number.fetch_add(1, std::memory_order_relaxed) + 1;
  return thread_number;
}

}  // namespace mirevak::app
