#pragma once
// Who the children of a process are, as the kernel lists them for each of
// its threads (/proc/<pid>/task/<tid>/children). Walking one process tree
// this way reads a few small files; the alternative, every process's stat
// file, costs in proportion to all the processes on the machine.

#include <sys/types.h>

#include <functional>
#include <optional>
#include <vector>

namespace mirevak::platform {

// The direct children of `pid`, made by any of its threads. Empty when the
// process is gone; nothing when the kernel keeps no such lists, or when
// the process's threads kept ending while they were read.
std::optional<std::vector<pid_t>> listed_children(pid_t pid);

// Every process below `root` (not `root` itself), the children of each as
// `children_of` gives them; nothing when it gives nothing for one.
using ChildrenOf = std::function<std::optional<std::vector<pid_t>>(pid_t)>;
std::optional<std::vector<pid_t>> walk_descendants(pid_t root, const ChildrenOf& children_of);

// walk_descendants over the kernel's lists; nothing when it keeps none.
std::optional<std::vector<pid_t>> listed_descendants(pid_t root);

}  // namespace mirevak::platform
