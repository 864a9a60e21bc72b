#pragma once
// The page's 120 commands: each name, where it runs and its typed arguments
// in reading order.

#include <string_view>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/shell/services.h"

namespace mirevak::app {

// A command's name and where it runs, without its body.
struct CommandInfo {
  std::string_view name;
  RunsOn runs = RunsOn::Task;
};

// The dispatcher's table, every command of the page grouped by prefix. The
// bodies use `services`, which must outlive the table.
std::vector<CommandEntry> command_table(AppServices& services);

}  // namespace mirevak::app
