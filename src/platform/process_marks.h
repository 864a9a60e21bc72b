#pragma once
// Which processes this program started. Every child spawn_child starts
// carries a mark in its environment: the program's run (its pid and start
// time) and the child's own number. The descendants of the child inherit
// it, also those that leave its tree and its session, so a process adopted
// by this program can be told to be one of its children's (to end with
// that child) or one it merely inherited (a file's handler that detached
// from the desktop's launcher: left to run).
//
// Each run also leaves a file named after itself in a folder of the
// configuration directory while it runs, naming its cgroup folder when it
// has one (cgroup_leaf.h). A run that was killed leaves its file behind;
// the next start ends that run's cgroup folder and what still carries the
// run's mark.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/proc_stat.h"

namespace mirevak::platform {

inline constexpr std::string_view kProcessMarkVariable = "MIREVAK_VORN_PROCESS_MARK";

// Drops a mark inherited from the program that started this one, so that
// nothing this run starts outside spawn_child passes for a child of that
// one. Call it first in main(), before any thread starts.
void forget_inherited_process_mark();

// "<pid>-<start time>" of this process.
const std::string& own_run_id();
// The mark of this run's child numbered `child`: "<run id>/<child>".
std::string process_mark(std::uint64_t child);
// The mark `pid` was started with, as its environment shows it.
ProcVariable read_process_mark(pid_t pid);
// Whether a mark is one of this run's.
bool is_own_mark(std::string_view mark);

// The folder of run files is the program's own: a `runs_dir` that is a
// link, not a folder, or another user's is refused (the reason is the
// answer) and nothing is read, written or removed in it.
//
// The file of this run in `runs_dir` (the folder created private when
// missing), removed by forget_own_run at a normal exit.
std::optional<std::string> record_own_run(const std::filesystem::path& runs_dir);
void forget_own_run(const std::filesystem::path& runs_dir);

// Ends what every run that left its file in `runs_dir` and no longer runs
// (its pid gone, or another process's now) left behind: its cgroup folder,
// and every process that carries its mark, with their descendants. Only
// files in the run file format are taken for runs, and only those are
// removed. Reads every process's environment only when such a run is
// found. Blocking; a stop asked for leaves the rest for the next start. The
// reason when the folder is refused.
std::optional<std::string> end_processes_of_ended_runs(const std::filesystem::path& runs_dir,
                                                       const std::stop_token& stop = {});

}  // namespace mirevak::platform
