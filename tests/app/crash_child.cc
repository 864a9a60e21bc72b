// Fails on purpose in the way its first argument names, with the crash
// handler installed, for the crash-log tests:
//   panic | panic-bare | throw | segv | worker | named-worker | overflow
//   recorded-segv <config dir>   (the directory recorded first)
// Crash reporting starts when SENTRY_DSN is set.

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
  if (mode == "worker") std::thread([] { panic("in a worker"); }).join();
  if (mode == "named-worker") {
    std::thread([] {
      set_current_thread_name("recorder");
      panic("in a worker");
    }).join();
  }
  return 64;
}
