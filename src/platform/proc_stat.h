#pragma once
// The few fields of /proc/<pid>/stat that process bookkeeping needs.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace mirevak::platform {

struct ProcStat {
  char state = 0;  // 'R', 'S', 'Z', …
  pid_t parent = 0;
  pid_t session = 0;
  // Clock ticks from the machine's start to the process's: with the pid, it
  // names one process, never a later one that reuses the pid.
  unsigned long long start_time = 0;
};

// Nothing when the process is gone (or /proc cannot be read).
std::optional<ProcStat> read_proc_stat(pid_t pid);

// The value of one variable in the environment the process was started
// with; nothing when it has none, or its environment cannot be read (a
// process of another user).
//
// A process in the middle of an exec shows an empty environment for a
// moment. With `WaitOutExec`, an empty one is read again for a short while
// (up to about 50 ms), which only a process we know to be a user process
// should cost: kernel threads always show an empty one.
enum class EmptyEnvironment { MeansNone, WaitOutExec };
std::optional<std::string> read_proc_environment_variable(pid_t pid, std::string_view name,
                                                          EmptyEnvironment empty = EmptyEnvironment::MeansNone);

}  // namespace mirevak::platform
