// Fails on purpose in the way its first argument names, with the crash
// handler installed, for the crash-log tests:
//   panic | panic-bare | throw | segv | worker | named-worker | overflow
//   malloc-abort (a worker that never named itself aborts inside malloc)
//   recorded-segv <config dir>   (the directory recorded first)
// Crash reporting starts when SENTRY_DSN is set.

#include <unistd.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <thread>

#include "app/diagnostics/crash_log.h"
#include "app/diagnostics/crash_reporting.h"
#include "app/diagnostics/logging.h"
#include "app/diagnostics/thread_names.h"
#include "base/thread_start.h"

namespace {

void fault() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

// Recurses until the stack is gone (the compiler cannot tell that it never
// stops: the depth limit is read at run time).
volatile int overflow_limit = -1;
int overflow(int depth) {
  volatile char frame[1024];
  frame[0] = static_cast<char>(depth);
  if (depth == overflow_limit) return 0;
  return overflow(depth + 1) + frame[0];
}

// Overwrites the size of the heap's top chunk behind a fresh block, so that
// the next allocation from the top aborts inside malloc with its arena's
// lock held: the crash handler must then allocate nothing.
void abort_inside_malloc() {
  // Through a volatile pointer: the compiler may not see the write's target.
  char* volatile block = static_cast<char*>(std::malloc(24));
  auto* top_size = reinterpret_cast<std::size_t*>(block + 24);
  *top_size = ~std::size_t{0xF};
  volatile void* next = std::malloc(64);
  (void)next;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mirevak::app;
  install_crash_handler();
  start_crash_reporting();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "panic") panic("invariant broken: 7");
  if (mode == "panic-bare") panic();
  if (mode == "throw") throw std::runtime_error("boom");
  if (mode == "segv") fault();
  if (mode == "recorded-segv" && argc > 2) {
    record_log_base_dir(argv[2]);
    fault();
  }
  if (mode == "overflow") {
    std::thread([] {
      mirevak::base::run_thread_start_steps();
      overflow(0);
    }).join();
  }
  if (mode == "malloc-abort") {
    // A handler that deadlocks ends the process through this alarm instead.
    ::alarm(60);
    std::thread(abort_inside_malloc).join();
  }
  if (mode == "worker") std::thread([] { panic("in a worker"); }).join();
  if (mode == "named-worker") {
    std::thread([] {
      set_current_thread_name("recorder");
      panic("in a worker");
    }).join();
  }
  return 64;
}
