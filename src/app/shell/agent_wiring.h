#pragma once
// The application's one agent client: its ports joined to the runtimes
// (lookup and installs), the saved login, the cross-process concurrency
// folder and the host's page events; and the turn supervisor's launcher
// over it.

#include <memory>
#include <string>

#include "app/shell/services.h"
#include "base/error.h"

namespace mirevak::agent {
class AgentClient;
}
namespace mirevak::turns {
class TurnRuntimeLauncher;
}

namespace mirevak::app {

// Built by the setup step once the configuration directory and the runtime
// installer exist.
std::shared_ptr<agent::AgentClient> make_agent_client(AppServices& services);

// Runs each supervised turn as one agent request of `client`.
std::shared_ptr<turns::TurnRuntimeLauncher> agent_turn_launcher(std::shared_ptr<agent::AgentClient> client);

// Signals the one-shot chats of a conversation; true when there was one.
// Before the client exists nothing runs and the answer is false.
Result<bool> cancel_agent_requests(agent::AgentClient* client, const std::string& conversation_id);

}  // namespace mirevak::app
