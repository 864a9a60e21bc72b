#pragma once
// Child processes started from an argument vector (never a shell string),
// all through one start routine (clone_exec.h), each in a process group of
// its own so that the whole tree it starts can be ended at once. Ending a
// tree also walks /proc for descendants that left the group. Every child
// carries this run's mark for it in its environment (process_marks.h).
// Waiting for one is bounded (child_end.h waits through the reactor).

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <tl/expected.hpp>

#include "platform/cgroup_leaf.h"

namespace mirevak::platform {

enum class ChildStdio { Pipe, Null, Inherit };

struct ChildSpec {
  std::filesystem::path program;
  std::vector<std::string> args;  // after the program's name
  std::optional<std::filesystem::path> cwd;
  // Set over the inherited environment, in order (a later pair wins).
  std::vector<std::pair<std::string, std::string>> env;
  ChildStdio in = ChildStdio::Pipe;
  ChildStdio out = ChildStdio::Pipe;
  ChildStdio err = ChildStdio::Pipe;
  bool own_process_group = true;  // setsid() before exec
  bool search_path = false;       // a program without "/" is looked up on PATH
  // The child is killed when the thread that starts it ends, and so when
  // this program ends however it ends: for children that must not outlive
  // it. Start such a child from a thread that lives as long as the program
  // (the runtime's blocking pool does).
  bool end_with_spawning_thread = false;
  // The child starts in a cgroup leaf of its own (cgroup_leaf.h), so that
  // its whole tree ends with the leaf; where the machine gives this program
  // no cgroup folder, without one. Where it does and no leaf can be made,
  // the child is not started (SpawnError::no_leaf). Implies
  // end_with_spawning_thread.
  bool own_cgroup = false;
  // With own_cgroup: a leaf made beforehand for this child (its making then
  // overlaps the caller's other work); none: the start makes one.
  std::shared_ptr<CgroupLeaf> leaf;
};

// A started child: its pid, a pidfd for it (-1 where the kernel gives
// none; readable once the child has ended) and the parent's ends of its
// piped streams (-1 when not piped). The descriptors are close-on-exec and
// owned by the caller. `cgroup` is the child's leaf (own_cgroup, where one could be
// made); the last holder's release ends it with everything in it.
struct SpawnedChild {
  pid_t pid = -1;
  int pidfd = -1;
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  std::shared_ptr<CgroupLeaf> cgroup;
};

struct SpawnError {
  int errno_value = 0;
  std::string text;  // the system's message with "(os error N)"
  // Not started: it was to have a cgroup leaf, and none could be made.
  bool no_leaf = false;
  // Not started: its working folder is not there (the program may be).
  bool working_folder_missing = false;
  bool not_found() const;
};

tl::expected<SpawnedChild, SpawnError> spawn_child(const ChildSpec& launch);

struct ChildExit {
  bool exited = true;  // false: ended by a signal
  int code = 0;        // exit code or signal number
};

// Waits for the child to end, at most `limit` (blocking), and reaps it;
// nothing when it did not end in time or cannot be waited for (already
// reaped, or not our child). One that did not end in time is given up on:
// reaped by the sweep of adopted processes once it ends, if ever.
std::optional<ChildExit> wait_child(pid_t pid, int pidfd, std::chrono::milliseconds limit);

// Reaps the child when it has ended; nothing when it has not.
std::optional<ChildExit> reap_if_ended(pid_t pid);

// Leaves a child that does not end (the kernel holds it past SIGKILL) to
// the sweep of adopted processes, which reaps it once it ends.
void give_up_child(pid_t pid);

// Every process whose parent chain leads to `root` (not `root` itself), read
// from /proc.
std::vector<pid_t> descendant_pids(pid_t root);

// SIGKILL to the process group `pgid`; an empty group is fine. The error
// text on failure.
std::optional<std::string> kill_process_group(pid_t pgid);

// SIGKILL to `root` and every descendant found in /proc (those that left
// the group included). The error text when the walk could not be made.
std::optional<std::string> kill_process_tree(pid_t root);

}  // namespace mirevak::platform
