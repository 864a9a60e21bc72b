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
// configuration directory while it runs. A run that was killed leaves its
// file behind; the next start ends what still carries that run's mark.

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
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
// The mark `pid` was started with, if any (see read_proc_environment_variable
// for `empty`).
std::optional<std::string> read_process_mark(pid_t pid, EmptyEnvironment empty = EmptyEnvironment::MeansNone);
// Whether a mark is one of this run's.
bool is_own_mark(std::string_view mark);

// The file of this run in `runs_dir` (created, private), removed by
// forget_own_run at a normal exit.
void record_own_run(const std::filesystem::path& runs_dir);
void forget_own_run(const std::filesystem::path& runs_dir);

// Ends every process marked by a run that left its file in `runs_dir` and
// no longer runs (its pid gone, or another process's now), with their
// descendants, and removes those files. Reads every process's environment
// only when such a run is found. Blocking.
void end_processes_of_ended_runs(const std::filesystem::path& runs_dir);

}  // namespace mirevak::platform
