#pragma once
// The few fields of /proc/<pid>/stat that process bookkeeping needs.

#include <sys/types.h>

#include <optional>

namespace mirevak::platform {

struct ProcStat {
  char state = 0;  // 'R', 'S', 'Z', …
  pid_t parent = 0;
  pid_t session = 0;
};

// Nothing when the process is gone (or /proc cannot be read).
std::optional<ProcStat> read_proc_stat(pid_t pid);

}  // namespace mirevak::platform
