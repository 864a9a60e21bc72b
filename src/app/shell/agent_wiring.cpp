/*
 * Builds the agent client's environment out of callbacks and pointers into the application's
 * services, and adapts the client to the interface that launches supervised turns. Helper
 * functions fill the runtime, login and concurrency ports; the client then calls back through them
 * when it needs a path, a key or a slot. Services held by reference or pointer must outlive the
 * client, and the runtime installer must be set before the client is built. A cancel goes straight
 * to the client's state by conversation id.
 */
#include "app/shell/agent_wiring.h"

#include <unistd.h>

#include "agent/agent_client.h"
#include "app/configuration/config_dir.h"
#include "app/configuration/custom_models.h"
#include "app/diagnostics/logging.h"
#include "app/shell/global_concurrency.h"
#include "app/shell/turn_supervision.h"
#include "app/shell/version.h"
#include "member/auth_state.h"
#include "runtimes/install.h"
#include "runtimes/lookup.h"
#include "runtimes/probe.h"
#include "turns/turn_ports.h"
#include "workflows/project_context_prompt.h"
#include "workflows/project_workflow_skills.h"

namespace mirevak::app {

namespace {

namespace fs = std::filesystem;

// An install's outcome as the agent client takes it: nothing, or its text.
using InstallStep = asio::awaitable<Status> (runtimes::RuntimeInstaller::*)();
// Turns one installer method into a port callback: success becomes nullopt and a failure its
// display text. With no installer the returned function is empty, so it must be tested before it
// is called.
std::function<asio::awaitable<std::optional<std::string>>()> install_text(runtimes::RuntimeInstaller* installer,
                                                                          InstallStep step) {
  if (!installer) return {};
  // The coroutine reads installer and step from the closure, not from its own frame, so the
  // function object must stay alive until the awaitable has finished.
  return [installer, step]() -> asio::awaitable<std::optional<std::string>> {
    auto installed = co_await (installer->*step)();
    if (installed) co_return std::nullopt;
    co_return installed.error().display();
  };
}

agent::RuntimePort runtime_port(AppServices& services) {
  // Copied into the lookups below, which run at each call rather than once here, so a runtime
  // installed after the wiring can still be found.
  const fs::path tools = services.config_dir / kToolsDirName;
  agent::RuntimePort port;
  port.codex_executable = [tools] { return runtimes::selected_codex_executable(tools); };
  port.ffmpeg_bin_dir = [tools] { return runtimes::selected_ffmpeg_bin_dir(tools); };
  port.node_bin_dir = [tools] { return runtimes::selected_node_bin_dir(tools); };
  port.search_path_dirs = [](const fs::path& dir) { return runtimes::search_path_dirs(dir); };
  port.install_codex = install_text(services.runtime_installer, &runtimes::RuntimeInstaller::ensure_codex_runtime);
  port.install_ffmpeg = install_text(services.runtime_installer, &runtimes::RuntimeInstaller::ensure_ffmpeg_runtime);
  // The pointer is read once, now: if it is null, the install and confirmed callbacks stay empty
  // even if services gets an installer later.
  if (auto* installer = services.runtime_installer) {
    port.codex_confirmed = [installer] { return installer->confirmed(runtimes::RuntimeKind::Codex); };
    port.ffmpeg_confirmed = [installer] { return installer->confirmed(runtimes::RuntimeKind::Ffmpeg); };
  }
  port.read_version = [](const fs::path& exe) { return runtimes::probe_executable_version(exe, "--version"); };
  return port;
}

agent::LoginPort login_port(const fs::path& config_dir) {
  // Key and token are asked for at each call, not copied here, so a later login can reach a client
  // already built.
  return agent::LoginPort{
      .stored_api_key = [config_dir] { return member::stored_api_key(config_dir); },
      .valid_member_token = [config_dir] { return member::valid_member_token(config_dir); },
      .auth_state_path = [config_dir] { return member::auth_state_path(config_dir); },
  };
}

// Each request takes a fresh owner id in this process's instance folder;
// its slots go when the request ends.
agent::ConcurrencyPort concurrency_port(const fs::path& config_dir) {
  return agent::ConcurrencyPort{
      .acquire = []() -> Result<agent::ConcurrencyLease> {
        auto lease = MV_TRY(concurrency_owner_id());
        return agent::ConcurrencyLease{lease.instance_dir, lease.owner};
      },
      .release =
          [root = concurrency_root(config_dir)](const agent::ConcurrencyLease& lease) {
            // A release needs three parts: the root fixed when the port was built, and the folder
            // and owner that acquire put in the lease.
            release_turn_concurrency_slots(TurnConcurrencyLease{root, lease.dir, lease.owner});
          },
  };
}

class AgentTurnLauncher final : public turns::TurnRuntimeLauncher {
 public:
  explicit AgentTurnLauncher(std::shared_ptr<agent::AgentClient> client) : client_(std::move(client)) {}

  asio::awaitable<Result<turns::AgentTurnOutcome>> launch(turns::AgentTurnRequest request, turns::AgentEventSink events,
                                                          turns::ProcessStartedSink started,
                                                          turns::CancellationSignal cancel) override {
    if (!client_) co_return fail(AppError::message("Codex agent client is not available"));
    // The events callback may be empty, so this wrapper checks it; the client gets a sink it can
    // call in either case.
    agent::EventSink sink = [events = std::move(events)](const records::CodexAppServerEvent& event) {
      if (events) events(event);
    };
    // A turn without a signal still needs a receiver; one that never fires.
    if (!cancel) cancel = turns::make_cancellation_signal();
    // cancel is a parameter of this coroutine, so its frame holds the signal until submit ends.
    co_return co_await client_->submit(std::move(request), std::move(sink), std::move(started), cancel->subscribe());
  }

 private:
  std::shared_ptr<agent::AgentClient> client_;
};

}  // namespace

std::shared_ptr<agent::AgentClient> make_agent_client(AppServices& services) {
  agent::AgentEnvironment env;
  env.config_dir = services.config_dir;
  if (auto resources = resource_dir()) env.resource_dir = std::move(*resources);
  env.project_context = [](const agent::ProjectContextInput& input) {
    return workflows::build_project_context_prompt(input.cwd, input.workflow_skill_path, input.agent_skills_dir,
                                                   input.english);
  };
  env.project_skills = [](const agent::ProjectContextInput& input, std::vector<records::CodexSkillReference> selected) {
    // When no project context comes back, the request gets an empty skill list, not the selected
    // one.
    return workflows::project_workflow_context(input.workflow_skill_path, input.cwd, std::move(selected))
        .value_or(std::vector<records::CodexSkillReference>{});
  };
  env.custom_model_api_key = [](const records::CodexSelectedModelConfig& config) -> std::optional<std::string> {
    // The models are loaded at each request for a key, so a later edit can take effect without a
    // new client. A read failure is logged and answered as no key.
    auto models = load_custom_models(custom_models_file_path());
    if (!models) {
      logger(kCodexAppServerLogTarget)->warn("Failed to read custom models: {}", models.error().display());
      return std::nullopt;
    }
    return saved_model_api_key(*models, config.provider, config.modelName, config.baseUrl);
  };
  env.profile_dir = resolve_home_dir();
  env.app_version = std::string(kAppVersion);
  std::error_code ec;
  // With ec passed, a failed read leaves an empty path instead of throwing.
  env.app_executable = fs::read_symlink("/proc/self/exe", ec);
  env.runtimes = runtime_port(services);
  env.login = login_port(services.config_dir);
  env.concurrency = concurrency_port(services.config_dir);
  platform::Host& host = services.host;
  env.emit = [&host](std::string_view event, const Json& payload) { host.emit(event, payload); };
  env.clock = &services.clock;
  env.sleeper = &services.sleeper;
  env.run_blocking = [&runtime = services.runtime](std::function<void()> job) {
    return runtime.spawn_blocking(std::move(job));
  };
  return std::make_shared<agent::AgentClient>(std::move(env));
}

std::shared_ptr<turns::TurnRuntimeLauncher> agent_turn_launcher(std::shared_ptr<agent::AgentClient> client) {
  return std::make_shared<AgentTurnLauncher>(std::move(client));
}

Result<bool> cancel_agent_requests(agent::AgentClient* client, const std::string& conversation_id) {
  // Without a client a default ConversationCancel stands in, so the log line and the answer below
  // need no second path.
  const auto cancelled =
      client ? client->state().cancel_conversation(conversation_id) : agent::CodexAppServerState::ConversationCancel{};
  logger(kCodexAppServerLogTarget)
      ->warn("[codex-diagnostic] cancel conversation requested conversation_id={} turns={}", conversation_id,
             cancelled.signalled);
  return cancelled.cancelled_any();
}

}  // namespace mirevak::app
