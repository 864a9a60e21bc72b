#pragma once
// The page's drama and redraw workflow commands.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "base/async/runtime.h"
#include "commands/call.h"
#include "projects/project_command_table.h"

namespace mirevak::workflows {

struct WorkflowCommandPorts {
  std::shared_ptr<const projects::ProjectCommandPorts> project;
  // The application's resource folder, which holds the installed agent
  // skills; an error text when it cannot be found.
  std::function<Result<std::filesystem::path>()> resource_dir;
};

commands::CommandTable workflow_command_table(base::Runtime& runtime,
                                              std::shared_ptr<const WorkflowCommandPorts> ports);

}  // namespace mirevak::workflows
