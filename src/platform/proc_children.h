#pragma once
// Who the children of a process are, as the kernel lists them for each of
// its threads (/proc/<pid>/task/<tid>/children). Walking one process tree
// this way reads a few small files; the alternative, every process's stat
// file, costs in proportion to all the processes on the machine.

#include <sys/types.h>

#include <optional>
#include <vector>

namespace mirevak::platform {

// The direct children of `pid`, made by any of its threads. Empty when the
// process is gone; nothing when the kernel keeps no such lists, or when
// the process's threads kept ending while they were read.
std::optional<std::vector<pid_t>> listed_children(pid_t pid);

// Every process below `root` (not `root` itself), from those lists; nothing
// when the kernel keeps none.
std::optional<std::vector<pid_t>> listed_descendants(pid_t root);

}  // namespace mirevak::platform
