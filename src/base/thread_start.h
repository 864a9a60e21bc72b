#pragma once
// What every thread the program starts runs first. The crash handler sets
// one step here at start-up (an alternate signal stack, so that a thread
// whose stack overflowed is reported too); the code that starts a thread
// calls run_thread_start_steps() before anything else on it.

namespace mirevak::base {

using ThreadStartStep = void (*)();

// Set once at start-up, before any thread is started.
void set_thread_start_step(ThreadStartStep step);
void run_thread_start_steps();

}  // namespace mirevak::base
