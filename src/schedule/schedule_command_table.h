#pragma once
// The scheduled-task commands of the page.

#include <functional>
#include <memory>

#include "base/async/runtime.h"
#include "commands/call.h"
#include "store/command_binding.h"

namespace mirevak::schedule {

class Scheduler;

// `scheduler` is asked at call time: the setup step builds it after the
// table exists.
commands::CommandTable schedule_command_table(base::Runtime& runtime, const store::DatabaseSource& db,
                                              const std::function<std::shared_ptr<Scheduler>()>& scheduler);

}  // namespace mirevak::schedule
