#pragma once
// A started child as one handle: its pid and pidfd, its process group, its
// cgroup leaf and the descendants that carry its mark; and its one end.
// Ending it kills the whole tree at once and then waits through the reactor
// (a pidfd is readable once the child has ended; the leaf and the adopted
// processes are looked at again on a timer), with one deadline for all of
// it and no thread or lock held meanwhile. Whatever the kernel still holds
// at the deadline (a process in uninterruptible sleep ignores SIGKILL until
// it is let go) is given up on: its leaf stays until the program's exit or
// next start, the child is reaped by the sweep of adopted processes once it
// ends.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "platform/adopted_processes.h"
#include "platform/child_process.h"

namespace mirevak::platform {

// Runs a job that reads /proc or cgroup files (short, but not for a
// reactor's thread) and resumes once it has ended; none runs it in place.
using OffWorkers = std::function<asio::awaitable<void>(std::function<void()>)>;

class StartedChild {
 public:
  // How long an end waits, in all, for the tree to leave.
  static constexpr std::chrono::milliseconds kEndLimit{5000};

  // Takes over the child's pidfd and leaf (its streams stay the caller's).
  explicit StartedChild(SpawnedChild& spawned);
  StartedChild(const StartedChild&) = delete;
  StartedChild& operator=(const StartedChild&) = delete;
  // A child that was not ended is killed with its tree and waited for a
  // moment; what is still there then is given up on.
  ~StartedChild();

  pid_t pid() const { return pid_; }

  // Why a kill could not be made as it should: the process group could not
  // be signalled (then the tree was walked instead), or neither.
  struct KillFailures {
    std::optional<std::string> group;
    std::optional<std::string> tree;
  };
  // SIGKILL to the group, to the descendants found while the child still
  // holds them (also those that left the group or its leaf), to the child
  // and to everything in its leaf, without waiting. Later calls do nothing.
  KillFailures kill_tree();

  struct Ended {
    std::optional<ChildExit> exit;  // none when it was given up on
    bool given_up = false;          // something was still there at the deadline
  };
  // kill_tree(), then waits for the child, its leaf and its adopted
  // processes, at most `limit` in all. Called at most once.
  asio::awaitable<Ended> end(const OffWorkers& off_workers, std::chrono::milliseconds limit = kEndLimit);

 private:
  pid_t pid_ = -1;
  int pidfd_ = -1;
  std::shared_ptr<CgroupLeaf> leaf_;
  std::vector<pid_t> descendants_;  // found by kill_tree()
  std::optional<AdoptedProcessesEnd> adopted_;
  std::optional<KillFailures> killed_;
  bool ended_ = false;
};

}  // namespace mirevak::platform
