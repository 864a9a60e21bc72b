#pragma once
// The turn supervisor as the application runs it: its ports over the host,
// the log file, the database in the configuration directory and the agent
// runtime, built (with its start-up recovery) by the setup step.

#include <memory>

#include "app/shell/services.h"
#include "turns/turn_supervisor.h"

namespace mirevak::app {

inline constexpr const char* kTurnSupervisorLogTarget = "mirevak_vorn_lib::codex_turn_supervisor";
inline constexpr const char* kCodexAppServerLogTarget = "mirevak_vorn_lib::commands::codex_app_server";

// Opens the database, runs the start-up recovery and answers the running
// supervisor, whose turns run on the services' agent client. A database that
// cannot be opened (a damaged file, a link at its name, a folder that cannot
// be written) does not stop the start: the reason is logged and kept in
// services.store_unavailable, and the answer is no supervisor.
Result<std::shared_ptr<turns::TurnSupervisor>> start_turn_supervisor(AppServices& services);

}  // namespace mirevak::app
