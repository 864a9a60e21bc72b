#pragma once
// Restarting the application on request. The command sets app_quitting (so
// the close-to-tray handling stands aside) and restarts 100 ms later, which
// leaves time for its answer to reach the page before the process ends.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "base/async/runtime.h"
#include "base/async/timer.h"
#include "base/error.h"

namespace mirevak::app {

inline constexpr std::chrono::milliseconds kRestartDelay{100};

// The command restart_app: sets app_quitting, starts a detached task that
// sleeps 100 ms and then calls `restart`, and answers true at once. The
// sleeper must outlive the task.
bool restart_app(base::Runtime& runtime, base::Sleeper& sleeper, std::function<void()> restart);

// The arguments this process was started with, from /proc/self/cmdline.
Result<std::vector<std::string>> process_arguments();

// Replaces this process with a fresh start of the same executable and
// arguments: runs `exit_cleanup` (the clean-up of a normal exit), flushes
// the logs, marks every descriptor above standard error close-on-exec and
// executes the program's file (the one an update installed, if any).
// Returns only when that fails.
Status restart_process(const std::function<void()>& exit_cleanup);

}  // namespace mirevak::app
