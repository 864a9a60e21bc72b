#pragma once
// The end of one agent run: what the agent client returns and the turn
// supervisor and the one-shot chat read.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/agent_event.h"

namespace mirevak::records {

// A problem met while binding or tearing down the agent's child; never
// changes a turn's result.
struct ChildCleanupIssue {
  std::string stage;
  std::string message;

  bool operator==(const ChildCleanupIssue&) const = default;
};

struct AgentTurnOutcome {
  std::string assistantText;  // may be empty
  std::optional<std::string> threadId;
  std::optional<std::string> turnId;
  // Events the child sent (the program's own notes of requests it answered
  // not among them): counted, never kept, as a peer may send any number.
  std::uint64_t peerEventCount = 0;
  // The failed turn's error; text may come back beside it.
  std::optional<std::string> error;
  std::vector<ChildCleanupIssue> cleanupIssues;
  std::optional<std::uint32_t> childPid;
};

}  // namespace mirevak::records
