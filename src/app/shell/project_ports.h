#pragma once
// What the project commands reach of the running application.

#include <memory>

#include "app/shell/services.h"
#include "projects/project_command_table.h"
#include "workflows/workflow_command_table.h"

namespace mirevak::app {

std::shared_ptr<const projects::ProjectCommandPorts> project_command_ports(AppServices& services);

// The workflow commands reach the project ports and the resource folder.
std::shared_ptr<const workflows::WorkflowCommandPorts> workflow_command_ports(
    AppServices& services, std::shared_ptr<const projects::ProjectCommandPorts> project);

}  // namespace mirevak::app
