#pragma once
// The page's turn commands.

#include <functional>

#include "commands/call.h"
#include "turns/turn_commands.h"

namespace mirevak::turns {

// `supervisor` answers the running supervisor (none before the setup step
// has built it); `agent_requests` stops a conversation's one-shot chats.
commands::CommandTable turn_command_table(std::function<SupervisorRef()> supervisor,
                                          const AgentRequestCanceller& agent_requests);

}  // namespace mirevak::turns
