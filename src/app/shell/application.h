#pragma once
// The running application: the setup step, the routing of the page's calls
// to the command dispatcher or the shell's facilities, and the event loop.

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/commands/dispatcher.h"
#include "app/shell/services.h"
#include "platform/host.h"
#include "runtimes/install.h"
#include "runtimes/startup_status.h"
#include "updater/updater.h"

namespace mirevak::app {

struct StartOptions {
  std::vector<std::string> argv;
  bool start_on_boot = false;
};

class Application {
 public:
  Application(platform::Host& host, StartOptions options);
  ~Application();
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The setup step. An error ends the start.
  Status setup();
  // Runs the event loop; answers the exit code.
  int run();

  AppServices& services() { return *services_; }
  // The self-update, from the updater's plugin settings of the context.
  void configure_updater(const Json& updater_settings);

 private:
  void on_request(platform::Request request, platform::Reply reply);

  platform::Host& host_;
  StartOptions options_;
  std::unique_ptr<base::Runtime> runtime_;
  std::unique_ptr<base::AsioSleeper> sleeper_;
  std::unique_ptr<RendererHeartbeat> heartbeat_;
  std::unique_ptr<AppServices> services_;
  // After the runtime: tasks wait on the installer's locks.
  std::unique_ptr<runtimes::RuntimeInstaller> runtime_installer_;
  std::unique_ptr<runtimes::StartupResources> startup_resources_;
  std::unique_ptr<updater::Updater> updater_;
  std::unique_ptr<Dispatcher> dispatcher_;
  std::stop_source background_;
  // Ends what killed runs left behind, beside the start rather than before
  // it. Last: stopped and joined first at the exit.
  std::jthread ended_runs_cleanup_;
};

// Restarts the process now: the exit clean-up, then the same program again.
void restart_now();

// The whole start of the process on a host that exists: the application
// context, the main window, the setup step and the event loop.
int run_app(platform::Host& host, StartOptions options);

}  // namespace mirevak::app
