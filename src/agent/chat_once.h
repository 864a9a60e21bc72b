#pragma once
// The one-shot chat: the page runs one agent request directly and waits for
// its answer. Every event goes to the page as "codex-app-server-event", and
// each completed agent message is stored in the conversation.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <asio/awaitable.hpp>

#include "agent/agent_client.h"
#include "records/record.h"
#include "records/turn_inputs.h"

namespace mirevak::agent {

struct CodexChatOnceResult {
  std::string assistantText;
  std::string threadId;
  std::uint64_t events = 0;  // not counting the auto-resolved markers
};

// The request has no thread of its own to resume: the conversation's stored
// binding decides.
asio::awaitable<Result<CodexChatOnceResult>> codex_chat_once(AgentClient& client, AgentTurnRequest request);

// The answer of a finished run; a payload-too-large error after some text
// counts as success.
Result<CodexChatOnceResult> finish_chat_once(const AgentTurnOutcome& outcome);

// Stores a completed agent message of the chat's conversation (only
// "item/completed" events of a non-blank "agentMessage"). Failures are logged.
void persist_completed_agent_message(const std::filesystem::path& config_dir,
                                     const std::optional<std::string>& conversation_id,
                                     const CodexAppServerEvent& event);

// The message id "codex-agent-completed-{C}-{T}-{I}" of such an event.
std::string completed_agent_message_id(std::string_view conversation_id, std::string_view turn_id,
                                       std::string_view item_id, std::string_view text);

// Trimmed; characters other than ASCII letters, digits and "_" become "-";
// "-" removed at both ends; at most 80 characters; the fallback when empty.
std::string slugify_text(std::string_view text, std::string_view fallback);

// Signals every running one-shot chat; true when there was one.
bool codex_cancel_active(AgentClient& client);

}  // namespace mirevak::agent

namespace mirevak::records {

template <>
struct RecordInfo<agent::CodexChatOnceResult> {
  using T = agent::CodexChatOnceResult;
  static constexpr std::string_view name = "CodexChatOnceResult";
  static constexpr auto fields = std::tuple{
      required("assistantText", &T::assistantText),
      required("threadId", &T::threadId),
      required("events", &T::events),
  };
};

}  // namespace mirevak::records
