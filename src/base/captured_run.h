#pragma once
// Runs a program to its end and captures what it prints: for short checks
// such as asking an executable for its version. The child gets an argument
// vector (never a shell), the null device as standard input, and a process
// group of its own; when it outlives its time limit the whole group is
// killed, so a hung program cannot hold up its caller for long. Blocking:
// call it from the blocking pool or another thread that may wait.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace mirevak::base {

struct CapturedRunOptions {
  std::chrono::milliseconds timeout{10'000};
  // Bytes kept of each stream; the rest is read and dropped.
  std::size_t output_limit = 1 << 20;
  // Replaces PATH in the child's environment; unset: the environment is
  // inherited unchanged.
  std::optional<std::string> path_variable;
};

struct CapturedRun {
  std::optional<int> exit_code;  // none when ended by a signal (or killed)
  bool timed_out = false;
  std::string out;
  std::string err;
};

// Fails only when the program cannot be started.
Result<CapturedRun> run_captured(const std::filesystem::path& program, const std::vector<std::string>& args,
                                 const CapturedRunOptions& options = {});

}  // namespace mirevak::base
