#pragma once
// The application shell's own commands: settings, custom models, logs,
// pickers, clipboard, links, theme, tray, restart and the workspace move.

#include "app/shell/services.h"
#include "commands/call.h"

namespace mirevak::app {

// The bodies use `services`, which must outlive the table.
commands::CommandTable shell_command_table(AppServices& services);

}  // namespace mirevak::app
