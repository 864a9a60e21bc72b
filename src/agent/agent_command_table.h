#pragma once
// The page's agent commands: one-shot chat, conversation recovery, the
// shipped skills, the interface language and cancelling running chats.

#include <functional>

#include "commands/call.h"

namespace mirevak::base {
class Runtime;
}

namespace mirevak::agent {

class AgentClient;

// `client` answers the application's agent client (null before the setup
// step has built it).
commands::CommandTable agent_command_table(base::Runtime& runtime, const std::function<AgentClient*()>& client);

}  // namespace mirevak::agent
