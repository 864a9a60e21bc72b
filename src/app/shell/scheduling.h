#pragma once
// The scheduler of scheduled tasks as the application runs it: its ports over
// the database of the configuration directory, the turn supervisor, the
// member's model gateway, the settings and the host's events.

#include <memory>
#include <stop_token>

#include "app/shell/services.h"
#include "schedule/scheduler.h"

namespace mirevak::app {

// Builds the scheduler and starts its loop, which ends when `stop` is
// requested.
std::shared_ptr<schedule::Scheduler> start_scheduler(AppServices& services, std::stop_token stop);

}  // namespace mirevak::app
