#pragma once
// What command bodies and the setup step reach of the running application:
// the host, the runtime, time, and the shell's long-lived state. One object,
// built by the process entry and handed to the command table.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "app/shell/heartbeat.h"
#include "app/windows/main_window.h"
#include "base/async/runtime.h"
#include "base/async/timer.h"
#include "base/time.h"
#include "platform/host.h"

namespace mirevak::runtimes {
class RuntimeInstaller;
class StartupResources;
}  // namespace mirevak::runtimes
namespace mirevak::turns {
class TurnSupervisor;
}
namespace mirevak::agent {
class AgentClient;
}
namespace mirevak::updater {
class Updater;
}
namespace mirevak::schedule {
class Scheduler;
}

namespace mirevak::app {

struct AppServices {
  platform::Host& host;
  base::Runtime& runtime;
  const base::Clock& clock;
  base::Sleeper& sleeper;
  MainWindowTracker& tracker;
  RendererHeartbeat& heartbeat;
  // The configured main window, copied for recovery windows.
  std::optional<platform::WindowConfig> main_window_config;
  // The configuration directory, resolved once by the setup step.
  std::filesystem::path config_dir;
  // Why the database could not be opened at start-up; the store's commands
  // then answer with it for the rest of the run, and nothing else stops.
  std::optional<std::string> store_unavailable;
  // The runtime installs and the start-up resource status, made by the
  // setup step (absent before it).
  runtimes::RuntimeInstaller* runtime_installer = nullptr;
  runtimes::StartupResources* startup_resources = nullptr;
  // The process's one agent client, built by the setup step.
  std::shared_ptr<agent::AgentClient> agent;
  // The turn supervisor, built and recovered by the setup step.
  std::shared_ptr<turns::TurnSupervisor> supervisor;
  // The self-update, configured from the generated context.
  updater::Updater* updater = nullptr;
  // The scheduler of scheduled tasks, built and started by the setup step.
  std::shared_ptr<schedule::Scheduler> scheduler;
};

}  // namespace mirevak::app
