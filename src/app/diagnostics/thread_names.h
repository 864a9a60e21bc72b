#pragma once
// Thread names and numbers as the crash reports show them. They come from
// the process itself, not from the operating system: a thread is named by
// the code that starts it, and numbered from a counter in the order in which
// threads first ask (the crash handler's installer asks first, on the main
// thread, so the main thread is 1).

#include <cstdint>
#include <string>

namespace mirevak::app {

// Names the calling thread.
void set_current_thread_name(std::string name);

// The name given to the calling thread; else "main" on the process's main
// thread, else "unnamed".
std::string current_thread_name();

// The same without a copy, for the fatal-signal handler.
const char* current_thread_name_text();

// The calling thread's number; the same for the life of the thread.
std::uint64_t current_thread_number();

}  // namespace mirevak::app
