#pragma once
// The turn supervisor: every chat message the page (or the scheduler) sends
// becomes a supervised agent turn, started at once or queued behind the
// conversation's running turn. The supervisor runs each turn through its
// launcher, projects the agent's events into the turn's messages, stores
// checkpoints, publishes the events once they are stored, finalises the
// turn and starts the conversation's next queued message after a success.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include <asio/awaitable.hpp>

#include "base/async/runtime.h"
#include "base/error.h"
#include "turns/final_projection.h"
#include "turns/turn_ports.h"

namespace mirevak::turns {

namespace detail {
struct SupervisorCore;
}

class TurnSupervisor {
 public:
  // Runs the start-up recovery with the given ports (store calls made
  // directly, on the calling thread), then builds the supervisor.
  static std::shared_ptr<TurnSupervisor> start(base::Runtime& runtime, TurnPorts ports);

  // Admits one chat message: "accepted" starts its turn now, "queued" leaves
  // it in the conversation's pending queue (which keeps no access: a queued
  // message runs with full access).
  asio::awaitable<Result<store::CodexSubmitOutcome>> submit_turn(
      records::CodexTurnSubmitInput input, records::AgentAccess access = records::AgentAccess::FullAccess);

  // The state of a conversation's turn for the page: the running turn's last
  // stored projection, or the stored sequence of an idle conversation.
  asio::awaitable<Result<ConversationTurnSnapshot>> load_terminal_snapshot(std::string conversation_id);

  // Resumes a paused queue at the page's request: the oldest queued message
  // is started (and answered), or an empty queue is unpaused (nothing).
  // Nothing happens for a conversation that is busy or not paused.
  asio::awaitable<Result<std::optional<store::PendingMessageRecord>>> resume_queue(std::string conversation_id);

  // Asks the conversation's running or reserved turn to stop; false when
  // there is none.
  bool cancel_conversation_turn(std::string_view conversation_id);

  // Edits and withdrawals of a message still waiting in a queue.
  asio::awaitable<Result<store::PendingMessageRecord>> update_queued_message(std::string client_request_id,
                                                                             records::TurnMessage message);
  asio::awaitable<Result<store::PendingMessageRecord>> cancel_queued_message(std::string client_request_id);

  // What the supervisor holds for a conversation, for tests and diagnostics.
  struct ConversationView {
    bool active = false;
    bool reserved = false;
    bool paused = false;
    std::optional<std::string> taskId;
    std::optional<std::string> status;  // the live projection's status
  };
  ConversationView view(const std::string& conversation_id) const;

  explicit TurnSupervisor(std::shared_ptr<detail::SupervisorCore> core) : core_(std::move(core)) {}

 private:
  std::shared_ptr<detail::SupervisorCore> core_;
};

// The start-up recovery: the paused queues as stored, and every supervised
// turn the store still shows as unfinished closed as "interrupted" from its
// last checkpoint. Answers the paused conversations; never fails as a whole.
std::set<std::string, std::less<>> recover_turns_at_startup(TurnStore& store, TurnLogger& logger,
                                                            const base::Clock& clock);

}  // namespace mirevak::turns
