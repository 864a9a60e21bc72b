/*
 * Adapts the turn supervisor to the scheduler's small interface. Both operations ask the stored
 * function for the supervisor and then forward to it, so one that appears or is replaced later is
 * picked up without rebuilding the adapter.
 */
#include "schedule/scheduler_ports.h"
#include "turns/turn_supervisor.h"

namespace mirevak::schedule {

namespace {

class SupervisorTurns final : public ScheduledTurns {
 public:
  explicit SupervisorTurns(std::function<std::shared_ptr<turns::TurnSupervisor>()> supervisor)
      : supervisor_(std::move(supervisor)) {}

  asio::awaitable<Result<store::CodexSubmitOutcome>> submit_turn(records::CodexTurnSubmitInput input,
                                                                 records::AgentAccess access) override {
    // The local shared pointer lives in the coroutine frame, so the supervisor stays alive across
    // the co_await even if the application lets go of it meanwhile.
    auto supervisor = supervisor_();
    if (!supervisor) co_return fail(AppError::message("TurnSupervisor is not started"));
    co_return co_await supervisor->submit_turn(std::move(input), access);
  }

  bool cancel_conversation_turn(std::string_view conversation_id) override {
    auto supervisor = supervisor_();
    return supervisor && supervisor->cancel_conversation_turn(conversation_id);
  }

 private:
  std::function<std::shared_ptr<turns::TurnSupervisor>()> supervisor_;
};

}  // namespace

std::shared_ptr<ScheduledTurns> supervisor_turns(std::function<std::shared_ptr<turns::TurnSupervisor>()> supervisor) {
  return std::make_shared<SupervisorTurns>(std::move(supervisor));
}

}  // namespace mirevak::schedule
