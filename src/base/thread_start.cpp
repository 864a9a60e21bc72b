/*
 * Keeps one process-wide function pointer in an atomic; running the step does nothing while none
 * is set.
 */
#include "base/thread_start.h"

#include <atomic>

namespace mirevak::base {

namespace {

std::atomic<ThreadStartStep> thread_start_step{nullptr};

}  // namespace

void set_thread_start_step(ThreadStartStep step) { thread_start_step.store(step); }

void run_thread_start_steps() {
  if (ThreadStartStep step = thread_start_step.load()) step();
}

}  // namespace mirevak::base
