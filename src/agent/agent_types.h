#pragma once
// What travels between the agent client and its callers: one agent request,
// its outcome, the events read from the Codex child, and the callbacks and
// cancellation signal handed in beside the request.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/async/watch.h"
#include "base/json.h"
#include "records/record.h"
#include "records/turn_inputs.h"

namespace mirevak::agent {

// One message of the Codex child (a notification or a server request), or a
// synthetic event of the client, as the page and the turn supervisor see it.
struct CodexAppServerEvent {
  std::string method;
  Json params = Json::object();  // {} when the message had none
  Json requestId;                // the server request's id as sent; null for a notification
  std::int64_t receivedAt = 0;   // Unix milliseconds
  std::optional<std::string> conversationId;

  bool operator==(const CodexAppServerEvent&) const = default;
};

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

// One agent request as the gate hands it to the turn runner.
struct CodexTurnRequest {
  std::string cwd;
  std::string content;
  std::vector<records::CodexChatAttachment> attachments;
  std::optional<std::string> conversation_id;
  std::optional<std::string> expected_thread_id;  // the one-shot chat passes none
  std::optional<std::string> model;
  std::optional<std::string> workflow_skill_path;
  std::vector<records::CodexSkillReference> selected_skills;
  std::optional<records::CodexSelectedModelConfig> model_config;
  records::AgentAccess access = records::AgentAccess::FullAccess;
};

// A problem met while binding or tearing down the child; never changes a
// turn's result.
struct ChildCleanupIssue {
  std::string stage;
  std::string message;

  bool operator==(const ChildCleanupIssue&) const = default;
};

struct CodexTurnOutcome {
  std::string assistant_text;  // may be empty
  std::string thread_id;
  std::vector<CodexAppServerEvent> events;
  std::vector<ChildCleanupIssue> cleanup_issues;
  std::optional<std::string> turn_id;
  // Set when the turn ended with an error that comes back with the text.
  std::optional<std::string> terminal_error;
  std::optional<std::uint32_t> child_pid;
};

}  // namespace mirevak::agent

namespace mirevak::records {

template <>
struct RecordInfo<agent::CodexAppServerEvent> {
  using T = agent::CodexAppServerEvent;
  static constexpr std::string_view name = "CodexAppServerEvent";
  static constexpr auto fields = std::tuple{
      required("method", &T::method),
      required("params", &T::params),
      required("requestId", &T::requestId),
      required("receivedAt", &T::receivedAt),
      optional("conversationId", &T::conversationId),
  };
};

}  // namespace mirevak::records
