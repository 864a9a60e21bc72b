#pragma once
// Re-attaching a conversation to its stored agent thread: a short-lived
// Codex child is initialised and asked to resume the thread, then stopped;
// the outcome ("active" or "error") is stored with the binding.

#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "agent/agent_client.h"
#include "records/record.h"

namespace mirevak::agent {

struct CodexConversationRecoverResult {
  std::string conversationId;
  std::optional<std::string> threadId;
  std::string status;  // "active", "error" or "unbound"
  std::optional<std::string> error;
};

asio::awaitable<Result<CodexConversationRecoverResult>> codex_conversation_recover(AgentClient& client,
                                                                                   std::string conversation_id,
                                                                                   std::string cwd);

}  // namespace mirevak::agent

namespace mirevak::records {

template <>
struct RecordInfo<agent::CodexConversationRecoverResult> {
  using T = agent::CodexConversationRecoverResult;
  static constexpr std::string_view name = "CodexConversationRecoverResult";
  static constexpr auto fields = std::tuple{
      required("conversationId", &T::conversationId),
      optional("threadId", &T::threadId),
      required("status", &T::status),
      optional("error", &T::error),
  };
};

}  // namespace mirevak::records
