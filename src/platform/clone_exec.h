#pragma once
// Starting a program in a child that runs in this program's memory until
// its exec, as posix_spawn does (clone with CLONE_VM | CLONE_VFORK): no page
// table of the program is copied, however much memory it holds, and the
// child's exec has nothing to tear down. Unlike posix_spawn, the child can
// be born in a cgroup folder, ask for the parent-death signal and leave the
// program's cgroup namespace.
//
// Between its start and its exec the child runs on a stack of its own and
// makes only raw system calls: no allocation, no lock, no function another
// library may have wrapped. Every signal is blocked around the start and
// the program's handlers are reset in the child before it unblocks them.

#include <sys/types.h>

#include <cstddef>

#include <tl/expected.hpp>

namespace mirevak::platform {

// What clone_exec answers when the child could not join its cgroup (an
// errno is never negative).
inline constexpr int kCgroupJoinFailed = -1;

// A standard stream of the child: a descriptor of the parent's to put there,
// or one of these.
inline constexpr int kStreamKept = -1;
inline constexpr int kStreamNull = -2;

// All that the child needs, prepared by the parent (the child allocates
// nothing).
struct ExecPlan {
  // Tried in order until one runs: one path, or a program's places on PATH.
  const char* const* programs = nullptr;
  std::size_t program_count = 0;
  char* const* argv = nullptr;
  char* const* envp = nullptr;
  int streams[3] = {kStreamKept, kStreamKept, kStreamKept};
  const char* cwd = nullptr;
  bool new_session = false;
  // SIGKILL when the thread that starts the child ends (and so when this
  // program ends); a child whose parent is already gone does not start.
  bool end_with_parent = false;
  // The cgroup folder (open) the child is born in where the kernel can
  // (clone3 with CLONE_INTO_CGROUP); otherwise the child writes itself into
  // `cgroup_procs` before its exec. Either way it then leaves for a cgroup
  // namespace rooted there where it may.
  int cgroup_folder = -1;
  int cgroup_procs = -1;
};

// The child's pid once its exec has run; otherwise the errno of the step
// that failed (kCgroupJoinFailed for the cgroup), the child reaped.
tl::expected<pid_t, int> clone_exec(const ExecPlan& plan);

}  // namespace mirevak::platform
