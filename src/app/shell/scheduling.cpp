/*
 * Wires the scheduler to the application through callbacks and starts its loop on the runtime. The
 * callbacks and pointers refer to AppServices, which must outlive the scheduler.
 */
#include "app/shell/scheduling.h"

#include "app/commands/command_database.h"
#include "app/configuration/settings.h"
#include "member/gateway_models.h"

namespace mirevak::app {

namespace {

// The folder is resolved before any network work starts, and its error becomes the answer.
asio::awaitable<Result<schedule::GatewayModels>> fetch_models(AppServices& services) {
  auto config_dir = command_config_dir(services);
  if (!config_dir) co_return fail(std::move(config_dir.error()));
  co_return co_await services.runtime.spawn_network(&member::fetch_gateway_models, *config_dir);
}

std::optional<std::string> composer_model_id() {
  auto settings = load_settings();
  if (!settings.lastChatComposerSettings) return std::nullopt;
  return settings.lastChatComposerSettings->modelId;
}

}  // namespace

std::shared_ptr<schedule::Scheduler> start_scheduler(AppServices& services, std::stop_token stop) {
  schedule::SchedulerPorts ports;
  ports.database = [&services] { return command_database(services); };
  // Handed over as a callback, so the supervisor is read from the services when asked for, not
  // fixed here.
  ports.turns = schedule::supervisor_turns([&services] { return services.supervisor; });
  ports.gateway_models = [&services] { return fetch_models(services); };
  ports.composer_model_id = composer_model_id;
  // Reports success once the host has taken the event.
  ports.emit = [&services](std::string_view event, const Json& payload) -> Status {
    services.host.emit(event, payload);
    return {};
  };
  ports.clock = &services.clock;
  ports.sleeper = &services.sleeper;
  auto scheduler = std::make_shared<schedule::Scheduler>(std::move(ports));
  services.runtime.spawn(scheduler->run(std::move(stop)));
  return scheduler;
}

}  // namespace mirevak::app
