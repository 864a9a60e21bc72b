#pragma once
// The page's 120 commands: each name, where it runs and its typed arguments
// in reading order. A command whose body is not built yet reads its
// arguments and then answers "Command {name} is not available yet".

#include <string_view>
#include <vector>

#include "app/commands/dispatcher.h"

namespace mirevak::app {

// A command's name and where it runs, without its body.
struct CommandInfo {
  std::string_view name;
  RunsOn runs = RunsOn::Task;
};

// Every command of the page, grouped by prefix.
const std::vector<CommandInfo>& command_infos();

// The dispatcher's table, in the order of command_infos().
std::vector<CommandEntry> command_table();

}  // namespace mirevak::app
