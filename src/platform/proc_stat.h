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

// One variable of the environment a process was started with. A process
// in the middle of an exec shows an empty environment for a moment; so does
// one started with none, for good: a caller that must tell them apart reads
// again a little later.
struct ProcVariable {
  enum class Seen { Set, Unset, EmptyEnvironment, Unreadable };
  Seen seen = Seen::Unreadable;  // Unreadable: gone, or another user's
  std::string value;
  std::optional<std::string> set() const { return seen == Seen::Set ? std::optional(value) : std::nullopt; }
};
ProcVariable read_proc_variable(pid_t pid, std::string_view name);

}  // namespace mirevak::platform
