#pragma once
// What the scheduler reaches outside itself: the store, the turn supervisor,
// the model gateway, the chat composer's last model, the page's events,
// time and sleeping. Each is small so that the scheduler runs unchanged
// against fakes in tests.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <asio/awaitable.hpp>

#include "base/async/timer.h"
#include "base/error.h"
#include "base/json.h"
#include "base/time.h"
#include "records/member_answers.h"
#include "store/chat_submission.h"
#include "store/database.h"
#include "turns/turn_ports.h"

namespace mirevak::turns {
class TurnSupervisor;
}

namespace mirevak::schedule {

// The turn supervisor as the scheduler uses it.
class ScheduledTurns {
 public:
  virtual ~ScheduledTurns() = default;
  virtual asio::awaitable<Result<store::CodexSubmitOutcome>> submit_turn(records::CodexTurnSubmitInput input,
                                                                         records::AgentAccess access) = 0;
  // Stops the turn running in the conversation; false when there is none.
  virtual bool cancel_conversation_turn(std::string_view conversation_id) = 0;
};

// The application's supervisor, asked for at each call (it is built by the
// setup step); a missing one fails submissions and cancels nothing.
std::shared_ptr<ScheduledTurns> supervisor_turns(std::function<std::shared_ptr<turns::TurnSupervisor>()> supervisor);

using GatewayModels = std::vector<records::GatewayModel>;

struct SchedulerPorts {
  // A fresh handle of the application's database for each tick and run.
  std::function<Result<store::Database>()> database;
  std::shared_ptr<ScheduledTurns> turns;
  // The gateway's model catalogue, fetched off the runtime's workers.
  std::function<asio::awaitable<Result<GatewayModels>>()> gateway_models;
  // The model last chosen in the chat composer, if any.
  std::function<std::optional<std::string>()> composer_model_id;
  // Sends an event to the page.
  std::function<Status(std::string_view event, const Json& payload)> emit;
  const base::Clock* clock = nullptr;
  base::Sleeper* sleeper = nullptr;
};

}  // namespace mirevak::schedule
