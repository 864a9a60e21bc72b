#pragma once
// The program as the reaper of its children's lost descendants. A process
// that leaves its parent's tree (a double fork, setsid) would otherwise be
// re-parented to init and outlive the turn that started it; once this
// program is a child subreaper it is re-parented here instead, where it can
// still be found and ended.
//
// Such an adopted process is told apart from the children this program
// started itself (spawn_child keeps a list of those until they are reaped)
// and from helpers in the program's own session (a web view's processes);
// whose it is, its mark tells (process_marks.h).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

namespace mirevak::platform {

// Asks the kernel to re-parent orphaned descendants to this process, and
// starts reaping them as they end (reap_ended_adopted, a sweep every 100
// ms), so that a helper that starts short-lived background processes
// leaves no zombies however long it runs. False when the kernel refuses.
bool become_child_subreaper();

// Reaps the adopted processes that have ended. Never a child spawn_child
// started (its waiter reaps it), nor one in this process's session (the
// toolkit's helpers, which their own code waits for).
void reap_ended_adopted();

// Waits until a sweep of the reaper that began after the call has ended;
// at once when no reaper runs.
void wait_for_adopted_sweep();

// The list of children started by spawn_child and not reaped yet, held
// locked: a child is added in the same hold as its start, and removed in
// the same hold as its reaping, so that no search for adopted processes
// takes it for one. Each child has a number, given before its start and
// carried in its mark (process_marks.h); a reaped child's number is kept a
// while, for the search that follows its end.
class SpawnedChildren {
 public:
  std::uint64_t next_number();
  void add(pid_t pid, std::uint64_t number);
  void remove(pid_t pid);
  void release() { lock_.unlock(); }

 private:
  friend SpawnedChildren lock_spawned_children();
  explicit SpawnedChildren(std::unique_lock<std::mutex> lock) : lock_(std::move(lock)) {}
  std::unique_lock<std::mutex> lock_;
};
SpawnedChildren lock_spawned_children();

// The adopted processes of a child that ended, with their descendants:
// those in the child's session, those that carry the child's mark, and
// those in `its_descendants` (found while the child still held them: they
// may have been killed already and still be dying when they reach here).
// Nothing for `ended_child`: every adopted process that carries a mark of
// this run, as at the program's exit. Adopted processes that are not this
// program's children's (a handler the desktop launched that left its
// launcher) run on.

// The end of a child's adopted processes, a round at a time: each round
// kills those of them still running (and their descendants) and reaps
// every adopted process that has ended, whoever's, without waiting for any.
// A killed process's own children are re-parented here in turn: the next
// round finds them.
class AdoptedProcessesEnd {
 public:
  AdoptedProcessesEnd(std::optional<pid_t> ended_child, std::vector<pid_t> its_descendants)
      : ended_child_(ended_child), descendants_(std::move(its_descendants)) {}
  // One round; true while one the rounds killed is not reaped yet, or the
  // round found another to kill or reap. A few /proc walks; waits only for
  // a process caught in an exec.
  bool round();

 private:
  std::optional<pid_t> ended_child_;
  std::vector<pid_t> descendants_;
  std::set<pid_t> killed_;
};

// Forgets the number of an ended child kept for the rounds above.
void forget_ended_child(pid_t ended_child);

// Rounds until one finds nothing or `limit` has passed (blocking: the
// program's exit). What is still there then is left to the kernel.
void end_adopted_processes(std::optional<pid_t> ended_child, const std::vector<pid_t>& its_descendants,
                           std::chrono::milliseconds limit);

// Children this program started and gave up waiting for (child_process.h)
// are reaped by the sweep too, once they end.
void give_up_spawned_child(pid_t pid);

}  // namespace mirevak::platform
