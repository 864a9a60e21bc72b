#pragma once
// Running a program to its end and collecting what it prints: started by
// spawn_child (an argument vector, never a shell; a session of its own),
// standard output and standard error drained together while the input is
// written, so a child that writes
// much before reading never blocks on a full pipe. When the child ends, or
// overstays its time limit, whatever is left of its process group is killed:
// a helper it started in the background cannot hold the caller up by keeping
// the pipes open. Blocking: call it from the blocking pool or another thread
// that may wait.

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace mirevak::platform {

struct ChildRun {
  std::filesystem::path program;  // run as given: absolute, or relative to the working folder
  std::vector<std::string> args;  // after the program name
  std::optional<std::filesystem::path> working_dir;
  // Set over the inherited environment, in order (a later pair wins).
  std::vector<std::pair<std::string, std::string>> env;
  std::string input;  // written to standard input, which is then closed
  // None waits as long as the child runs.
  std::optional<std::chrono::milliseconds> time_limit;
  // Bytes kept of each output stream; the rest is read and dropped.
  std::size_t output_limit = std::numeric_limits<std::size_t>::max();
};

struct ChildOutput {
  // The exit status; none when a signal ended the child or it timed out.
  std::optional<int> exit_code;
  std::optional<int> signal;
  bool timed_out = false;
  // The program's exit ended the child (see end_running_children).
  bool ended_by_exit = false;
  std::string out;
  std::string err;
};

// Io error naming the program when it cannot be started; the text carries
// the operating system's reason. Writing the input to a child that stopped
// reading is not an error (its output still counts). SIGPIPE must be
// ignored in the process (the application does so at start); the child gets
// the default disposition back.
Result<ChildOutput> run_to_end(const ChildRun& run);

// Ends the process group of every child run_to_end is waiting for, and of
// any it starts from now on: the exit path calls it so that a long script
// (a wait on a remote job) never holds the program open.
void end_running_children();

// The first executable regular file named `name` in the absolute folders of
// PATH (":"-separated); relative and empty entries are passed over.
std::optional<std::filesystem::path> find_program_on_path(const std::string& name);

}  // namespace mirevak::platform
