#pragma once
// Starting a program in a child that runs in this program's memory until
// its exec, as posix_spawn does (clone with CLONE_VM | CLONE_VFORK): no page
// table of the program is copied, however much memory it holds, and the
// child's exec has nothing to tear down. Unlike posix_spawn, the child can
// be born in a cgroup folder, ask for the parent-death signal and leave the
// program's cgroup namespace.
//
// Between its start and its exec the child runs on a stack of its own (a
// guard page under it) and makes only inline system calls: no function of
// the C library or of another library that may have wrapped one, no
// allocation, no lock, no errno. Every signal is blocked around the start
// and the handlers the parent names are reset in the child before it
// unblocks them. The child keeps no descriptor above 2 but those it is
// given, so that one another thread opened without close-on-exec never
// reaches the program it runs.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include <tl/expected.hpp>

namespace mirevak::platform {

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
  bool end_with_spawning_thread = false;
  // The cgroup folder (open) the child is born in where the kernel can
  // (clone3 with CLONE_INTO_CGROUP); otherwise the child writes itself into
  // `cgroup_procs` before its exec. Either way it then leaves for a cgroup
  // namespace rooted there where it may.
  int cgroup_folder = -1;
  int cgroup_procs = -1;
  // Bit n-1 for signal n: the signals this program catches, whose handlers
  // the child resets to the default (caught_signals() reads them). SIGPIPE
  // is reset either way: the program ignores it, its children get the
  // default.
  std::uint64_t caught = 0;
};

// The signals the process catches now, as ExecPlan::caught takes them.
std::uint64_t caught_signals();

// The step of the start that failed.
enum class StartStep { Clone, JoinCgroup, NewSession, ParentDeathSignal, Streams, WorkingFolder, Exec };

struct StartFailure {
  StartStep step = StartStep::Clone;
  int error = 0;  // the errno of that step
};

// The child's pid and a pidfd for it (close-on-exec; -1 where the kernel
// gives none) once its exec has run; otherwise the step that failed, the
// child reaped.
struct StartedProcess {
  pid_t pid = -1;
  int pidfd = -1;
};
tl::expected<StartedProcess, StartFailure> clone_exec(const ExecPlan& plan);

}  // namespace mirevak::platform
