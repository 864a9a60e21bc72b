#pragma once
// The stop that a thread's whole work answers to, beside any stop a caller
// passes: the runtime's pool threads carry the runtime's stopping(), so
// that work that waits on something outside (an HTTP transfer) ends when
// the program exits, whichever caller started it and whatever time limit
// it has of its own. Threads that set none carry a stop never requested.

#include <stop_token>

namespace mirevak::base {

// Set on the thread itself, before its work.
void set_thread_stop(std::stop_token stop);
const std::stop_token& thread_stop();

}  // namespace mirevak::base
