#pragma once
// The page's conversation, message, draft and task-state commands.

#include "base/async/runtime.h"
#include "commands/call.h"
#include "store/command_binding.h"

namespace mirevak::store {

commands::CommandTable conversation_command_table(base::Runtime& runtime, const DatabaseSource& database);

}  // namespace mirevak::store
