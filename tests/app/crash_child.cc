// Fails on purpose in the way its first argument names, with the crash
// handler installed, for the crash-log tests:
//   panic | panic-bare | throw | segv | worker | named-worker
//   recorded-segv <config dir>   (the directory recorded first)

#include <stdexcept>
#include <string>
#include <thread>

#include "app/crash_log.h"
#include "app/logging.h"
#include "app/thread_names.h"

namespace {

void fault() {
  volatile int* volatile nowhere = nullptr;
  *nowhere = 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace mirevak::app;
  install_crash_handler();
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "panic") panic("invariant broken: 7");
  if (mode == "panic-bare") panic();
  if (mode == "throw") throw std::runtime_error("boom");
  if (mode == "segv") fault();
  if (mode == "recorded-segv" && argc > 2) {
    record_log_base_dir(argv[2]);
    fault();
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
