#pragma once
// The page's turn commands: send a chat message, read or re-attach to a
// conversation's turn, edit or withdraw a queued message, resume a paused
// queue and cancel a conversation's turn. They hold no state of their own;
// everything goes through the supervisor.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <asio/awaitable.hpp>

#include "base/error.h"
#include "records/turn_inputs.h"
#include "turns/turn_supervisor.h"

namespace mirevak::turns {

// The answer of codex_turn_submit; "pendingMessage" is left out when the
// turn started at once.
struct TurnSubmitResult {
  std::string disposition;
  std::string taskId;
  records::ProjectionMessage userMessage;
  std::optional<store::PendingMessageRecord> pendingMessage;
};

// The agent client's own requests of a conversation (one-shot chats), which
// codex_cancel_conversation stops when no supervised turn of it runs.
// Answers whether any request was signalled.
using AgentRequestCanceller = std::function<Result<bool>(const std::string& conversation_id)>;

using SupervisorRef = std::shared_ptr<TurnSupervisor>;

asio::awaitable<Result<TurnSubmitResult>> codex_turn_submit(SupervisorRef supervisor,
                                                            records::CodexTurnSubmitInput input);
asio::awaitable<Result<ConversationTurnSnapshot>> codex_turn_snapshot(SupervisorRef supervisor,
                                                                      std::string conversation_id);
asio::awaitable<Result<store::PendingMessageRecord>> codex_pending_message_update(
    SupervisorRef supervisor, records::CodexPendingMessageUpdateInput input);
asio::awaitable<Result<store::PendingMessageRecord>> codex_pending_message_cancel(SupervisorRef supervisor,
                                                                                  std::string client_request_id);
asio::awaitable<Result<std::optional<store::PendingMessageRecord>>> codex_pending_queue_resume(
    SupervisorRef supervisor, std::string conversation_id);
asio::awaitable<Result<bool>> codex_cancel_conversation(SupervisorRef supervisor, AgentRequestCanceller agent_requests,
                                                        std::string conversation_id);

}  // namespace mirevak::turns

namespace mirevak::records {

template <>
struct RecordInfo<turns::TurnSubmitResult> {
  using T = turns::TurnSubmitResult;
  static constexpr std::string_view name = "TurnSubmitResult";
  static constexpr auto fields = std::tuple{
      required("disposition", &T::disposition),
      required("taskId", &T::taskId),
      required("userMessage", &T::userMessage),
      optional("pendingMessage", &T::pendingMessage).omit_when_empty(),
  };
};

}  // namespace mirevak::records
