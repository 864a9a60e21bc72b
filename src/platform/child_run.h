#pragma once
// Running a program to its end and collecting what it prints: an argument
// vector (never a shell), its own session, standard output and standard
// error drained together while the input is written, so a child that
// writes much before reading never blocks on a full pipe. No time limit.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace mirevak::platform {

struct ChildRun {
  std::filesystem::path program;   // run as given: absolute, or relative to the working folder
  std::vector<std::string> args;   // after the program name
  std::optional<std::filesystem::path> working_dir;
  // "NAME=value" entries replacing the environment; none inherits ours.
  std::optional<std::vector<std::string>> environment;
  std::string input;  // written to standard input, which is then closed
};

struct ChildOutput {
  // The exit status; none when a signal ended the child.
  std::optional<int> exit_code;
  std::optional<int> signal;
  std::string out;
  std::string err;
};

// Io error naming the program when it cannot be started; the text carries
// the operating system's reason. Writing the input to a child that stopped
// reading is not an error (its output still counts). SIGPIPE must be
// ignored in the process (the application does so at start).
Result<ChildOutput> run_to_end(const ChildRun& run);

// The first executable regular file named `name` in the absolute folders of
// PATH (":"-separated); relative and empty entries are passed over.
std::optional<std::filesystem::path> find_program_on_path(const std::string& name);

}  // namespace mirevak::platform
