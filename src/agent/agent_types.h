#pragma once
// What travels between the agent client and its callers: one agent request
// (records::AgentTurnRequest), its outcome, the events read from the Codex
// child (records::CodexAppServerEvent), and the callbacks and cancellation
// signal handed in beside the request.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async/watch.h"
#include "base/json.h"
#include "records/agent_event.h"
#include "records/agent_outcome.h"
#include "records/record.h"
#include "records/turn_inputs.h"

namespace mirevak::agent {

using records::AgentTurnOutcome;
using records::AgentTurnRequest;
using records::ChildCleanupIssue;
using records::CodexAppServerEvent;

inline constexpr std::string_view kAppServerEventName = "codex-app-server-event";
inline constexpr std::string_view kServerRequestAutoResolvedMethod = "mirevak/codex/serverRequestAutoResolved";
inline constexpr std::string_view kSkillsStatusMethod = "mirevak/skills/status";

// Receives every event of a request, in the order the child wrote them.
using EventSink = std::function<void(const CodexAppServerEvent&)>;
// Told the Codex child's process id once it is known.
using ChildStartedCallback = std::function<void(std::uint32_t pid)>;
// true means "cancel"; a closed watch (the sender is gone) never cancels.
using CancelSignal = base::Watch<bool>;
using CancelReceiver = base::Watch<bool>::Subscriber;

}  // namespace mirevak::agent
