/*
 * Adapts the host and the log to the supervisor's ports, opens the database and starts the
 * supervisor. The services' agent client must be in place beforehand, as it is handed to the turn
 * launcher here.
 */
#include "app/shell/turn_supervision.h"

#include "app/diagnostics/logging.h"
#include "app/shell/agent_wiring.h"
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
  // Held by reference, so the host must outlive the emitter.
  platform::Host& host_;
};

class LogFileTurnLogger final : public turns::TurnLogger {
 public:
  // The text is passed as an argument, so braces in it are not read as format fields.
  void log(std::string_view text) override { logger(kTurnSupervisorLogTarget)->warn("{}", text); }
};

}  // namespace

Result<std::shared_ptr<turns::TurnSupervisor>> start_turn_supervisor(AppServices& services) {
  auto database = store::database_at_default_path(services.config_dir);
  if (!database) {
    services.store_unavailable = database.error().display();
    logger(kAppLogTarget)
        ->error("failed to initialize TurnSupervisor database, starting without the local store: {}",
                *services.store_unavailable);
    // This is a success holding a null pointer, so callers must test the pointer as well as the
    // result.
    return std::shared_ptr<turns::TurnSupervisor>();
  }
  // The braces fill the fields by position, and the sleeper serves two of them.
  turns::TurnPorts ports{std::make_shared<turns::DatabaseTurnStore>(*database),
                         agent_turn_launcher(services.agent),
                         std::make_shared<HostTurnEventEmitter>(services.host),
                         std::make_shared<LogFileTurnLogger>(),
                         &services.sleeper,
                         &services.sleeper,
                         &services.clock};
  return turns::TurnSupervisor::start(services.runtime, std::move(ports));
}

}  // namespace mirevak::app
