#pragma once
// The kernel's own boundary around an agent: a cgroup v2 folder of its own
// (a leaf) that the agent joins before its program starts. Whatever the
// agent starts is born inside it, whatever session, process group or
// environment it gives itself, and the whole leaf ends at once through
// cgroup.kill. Marks (process_marks.h) serve only where no leaf can be made.
//
// Leaves are made under a folder of this run's own,
// "<this process's cgroup>/mirevak-vorn-<run id>", when the kernel lets the
// program make one there: a cgroup v2 hierarchy whose folder for this
// process is writable (a subtree the user's service manager delegated, or
// any cgroup of a process run by root). The run's folder is there while it
// holds a leaf, and holds nothing but leaves once an agent has ended.
//
// An agent runs as this program's user and so may write in the run's folder
// too. Its leaf therefore depends on nothing another agent can take: leaves
// are named at random (a name made first by someone else is passed over),
// and limits set on the run's folder (cgroup.max.descendants,
// cgroup.max.depth), which only agents could have set, are lifted again
// when they stop a leaf being made.

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace mirevak::platform {

// The name of a run's folder: this prefix and the run's id.
inline constexpr std::string_view kRunCgroupPrefix = "mirevak-vorn-";

// This run's folder, where leaves would be made (nothing made yet); nothing
// when this process's cgroup is not in a writable cgroup v2 hierarchy.
const std::optional<std::filesystem::path>& run_cgroup_folder();

class CgroupLeaf {
 public:
  // How long end() waits by default for the leaf's processes to leave. A
  // killed process leaves at once unless the kernel holds it (a hung
  // network file system); the folder is then left for the exit or the
  // next start.
  static constexpr std::chrono::milliseconds kLeaveLimit{5000};

  // A new leaf; nothing when none can be made here (see
  // run_cgroup_folder() for whether one could be).
  static std::unique_ptr<CgroupLeaf> make();
  CgroupLeaf(const CgroupLeaf&) = delete;
  CgroupLeaf& operator=(const CgroupLeaf&) = delete;
  // Kills what kill_leaf_and_strays() kills and removes the folders left
  // empty, without waiting.
  ~CgroupLeaf();

  // The leaf's cgroup.procs, open for writing: a child writes "0" to it
  // before its exec and so starts inside.
  int procs_fd() const { return procs_fd_; }
  // The leaf's folder, open: a child started with clone3(CLONE_INTO_CGROUP)
  // is born inside, without the move that writing cgroup.procs costs.
  int folder_fd() const { return folder_fd_; }
  const std::filesystem::path& path() const { return path_; }

  // Kills everything in the leaf at once, and whatever else is in the run's
  // folder and is not in the leaf of an agent that still runs (an agent's
  // descendant that moved itself there), and returns: the kernel ends the
  // processes. Without cgroup.kill only those in the run's folder itself
  // die here; the folders' are left to all_ended(), which kills them one by
  // one.
  void kill_leaf_and_strays();

  // Whether the leaf is empty and nothing is left in the run's folder
  // outside the leaves of agents that still run; kills such strays again
  // (none can leave an empty leaf). Reads only: for a wait's every step.
  bool all_ended();

  // Removes the leaf's folder and the strays' folders that are empty; one
  // the kernel still holds a process in stays (still a leaf) until the
  // program's exit or next start. Later calls after a removal do nothing.
  void remove_folders_left();

  // Kills, waits at most `limit` for all_ended() (blocking) and removes the
  // folders left. False when something was still there at the limit.
  bool end(std::chrono::milliseconds limit = kLeaveLimit);

 private:
  CgroupLeaf(std::filesystem::path path, int procs_fd, int folder_fd)
      : path_(std::move(path)), procs_fd_(procs_fd), folder_fd_(folder_fd) {}
  std::filesystem::path path_;
  int procs_fd_ = -1;
  int folder_fd_ = -1;
  bool removed_ = false;
};

// What a wait on a cgroup folder's cgroup.events saw.
enum class CgroupEventWait { Seen, TimedOut, Gone };

// Waits, at most `limit`, until the folder's cgroup.events holds `line`
// ("populated 0", "frozen 1"). Gone: the folder was removed (or never
// was), which for "populated 0" says as much. Blocking.
CgroupEventWait wait_for_cgroup_event(const std::filesystem::path& folder, std::string_view line,
                                      std::chrono::milliseconds limit);

// Whether the folder holds no process (a folder that is gone holds none).
bool cgroup_folder_empty(const std::filesystem::path& folder);

// Kills every process in a cgroup folder and below it, then removes its
// folders: this run's folder at the exit, a killed run's at the next start.
// A folder that is not one of a cgroup v2 hierarchy, or a link, is left.
void end_cgroup_folder(const std::filesystem::path& folder);

}  // namespace mirevak::platform
