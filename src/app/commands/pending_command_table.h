#pragma once
// Commands whose arguments are declared but whose bodies are not built yet:
// each reads its arguments like the real command will (so the page meets the
// same argument errors) and answers "Command {name} is not available yet".
// A subsystem that builds a body moves the entry into its own table.

#include "commands/call.h"

namespace mirevak::app {

commands::CommandTable pending_command_table();

}  // namespace mirevak::app
