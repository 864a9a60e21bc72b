#include "app/turn_supervision.h"

#include "app/logging.h"
#include "records/record.h"
#include "store/database.h"
#include "turns/database_turn_store.h"

namespace mirevak::app {

namespace {

class HostTurnEventEmitter final : public turns::TurnEventEmitter {
 public:
  explicit HostTurnEventEmitter(platform::Host& host) : host_(host) {}
  Status emit(const turns::TurnEvent& event) override {
    host_.emit(turns::kTurnEventName, records::to_json(event));
    return {};
  }

 private:
  platform::Host& host_;
};

class LogFileTurnLogger final : public turns::TurnLogger {
 public:
  void log(std::string_view text) override { logger(kTurnSupervisorLogTarget)->warn("{}", text); }
};

// Stands in for the agent client's turn runner until it is wired: a turn
// ends at once as interrupted with this text instead of hanging.
class AgentClientNotConnected final : public turns::TurnRuntimeLauncher {
 public:
  asio::awaitable<Result<turns::AgentTurnOutcome>> launch(turns::AgentTurnRequest, turns::AgentEventSink,
                                                          turns::ProcessStartedSink,
                                                          turns::CancellationSignal) override {
    co_return fail(AppError::message("Codex agent client is not available in this build"));
  }
};

}  // namespace

Result<std::shared_ptr<turns::TurnSupervisor>> start_turn_supervisor(AppServices& services) {
  auto database = store::database_at_default_path(services.config_dir);
  if (!database)
    return fail(AppError::message("failed to initialize TurnSupervisor database: " + database.error().display()));
  turns::TurnPorts ports{std::make_shared<turns::DatabaseTurnStore>(*database),
                         std::make_shared<AgentClientNotConnected>(),
                         std::make_shared<HostTurnEventEmitter>(services.host),
                         std::make_shared<LogFileTurnLogger>(),
                         &services.sleeper,
                         &services.sleeper,
                         &services.clock};
  return turns::TurnSupervisor::start(services.runtime, std::move(ports));
}

Result<bool> cancel_agent_requests(const std::string& conversation_id) {
  // No one-shot chat runs without the agent client; the diagnostic line is
  // still written so a cancel request is visible in the log.
  logger(kCodexAppServerLogTarget)
      ->warn("[codex-diagnostic] cancel conversation requested conversation_id={} turns={}", conversation_id, 0);
  return false;
}

}  // namespace mirevak::app
