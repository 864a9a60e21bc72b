#pragma once
// What the project commands reach of the running application.

#include <memory>

#include "app/services.h"
#include "projects/project_command_table.h"

namespace mirevak::app {

std::shared_ptr<const projects::ProjectCommandPorts> project_command_ports(AppServices& services);

}  // namespace mirevak::app
