#pragma once
// The page's drama and redraw workflow commands.

#include <memory>

#include "base/async/runtime.h"
#include "commands/call.h"
#include "projects/project_command_table.h"

namespace mirevak::workflows {

commands::CommandTable workflow_command_table(base::Runtime& runtime,
                                              std::shared_ptr<const projects::ProjectCommandPorts> ports);

}  // namespace mirevak::workflows
