#include "app/shell/application.h"

#include <csignal>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "app/assets/asset_scope.h"
#include "app/commands/command_table.h"
#include "app/configuration/config_dir.h"
#include "app/configuration/settings.h"
#include "app/configuration/workspace_dir.h"
#include "app/configuration/workspace_move_journal.h"
#include "app/diagnostics/crash_log.h"
#include "app/diagnostics/crash_reporting.h"
#include "app/diagnostics/logging.h"
#include "app/shell/agent_wiring.h"
#include "app/shell/generated_context.h"
#include "app/shell/global_concurrency.h"
#include "app/shell/hooks.h"
#include "app/shell/restart.h"
#include "app/shell/scheduling.h"
#include "app/shell/shell_calls.h"
#include "app/shell/stale_temps.h"
#include "app/shell/turn_supervision.h"
#include "app/shell/version.h"
#include "app/windows/tray.h"
#include "base/thread_start.h"
#include "platform/adopted_processes.h"
#include "platform/cgroup_leaf.h"
#include "platform/process_marks.h"
#include "store/database.h"
#include "store/project_path_migration.h"
#include "updater/package_install.h"

namespace mirevak::app {

namespace {
// Of the configuration directory: one file per running program (process_marks.h).
constexpr const char* kRunsDirName = "runs";
// How long the exit waits for the adopted processes it kills to leave.
constexpr std::chrono::milliseconds kAdoptedEndLimit{2000};

// A workspace move cut off by the end of the last run is finished (or put
// back) before any command can read the projects. A failure is logged and
// the journal kept: the next start tries again.
void finish_workspace_move(const std::filesystem::path& config_dir) {
  const WorkspaceMoveContext context{
      .settings = settings_cache(),
      .migrate_project_paths = [&config_dir](const std::string& from, const std::string& to) -> Result<std::uint64_t> {
        const store::Database database = MV_TRY(store::database_at_default_path(config_dir));
        return store::migrate_project_paths(database, from, to);
      },
      .progress = {},
  };
  if (auto finished = finish_interrupted_workspace_move(context); !finished)
    logger(kSettingsLogTarget)->warn("Failed to finish the interrupted workspace move: {}", finished.error().display());
}

}  // namespace

void restart_now() {
  auto restarted = restart_process([] { on_exit(concurrency_instance_dir().requested()); });
  if (!restarted) logger(kAppLogTarget)->warn("Failed to restart: {}", restarted.error().display());
}

Application::Application(platform::Host& host, StartOptions options) : host_(host), options_(std::move(options)) {
  runtime_ = std::make_unique<base::Runtime>(base::RuntimeOptions{
      .worker_threads = 4, .blocking_threads = 8, .network_threads = 16, .on_task_error = [](std::string_view message) {
        logger(kAppLogTarget)->error("Task failed: {}", message);
      }});
  sleeper_ = std::make_unique<base::AsioSleeper>();
  heartbeat_ = std::make_unique<RendererHeartbeat>(main_window_tracker(), base::system_clock());
  services_ = std::make_unique<AppServices>(AppServices{
      host_, *runtime_, base::system_clock(), *sleeper_, main_window_tracker(), *heartbeat_, std::nullopt, {}});
  dispatcher_ = std::make_unique<Dispatcher>(command_table(*services_), *runtime_);

  platform::HostHooks hooks;
  hooks.request = [this](platform::Request request, platform::Reply reply) {
    on_request(std::move(request), std::move(reply));
  };
  install_lifecycle_hooks(
      hooks, LifecycleHookPorts{host_, main_window_tracker(), [] { return load_settings().minimizeToTrayOnClose; },
                                [] { return concurrency_instance_dir().requested(); }});
  hooks.tray_activated = [this](std::string_view item) {
    on_tray_activated(host_, main_window_tracker(), item, [] { restart_now(); });
  };
  host_.set_hooks(std::move(hooks));
}

// The runtime stops first: its tasks (command bodies among them, which read
// the dispatcher's table) end, and those left suspended are destroyed, while
// everything they use still exists.
Application::~Application() {
  ended_runs_cleanup_.request_stop();
  background_.request_stop();
  if (updater_) updater_->stop();
  if (runtime_installer_) runtime_installer_->stop();
  runtime_->stop();
  dispatcher_.reset();
}

void Application::on_request(platform::Request request, platform::Reply reply) {
  if (is_shell_call(request.cmd)) {
    handle_shell_call(*services_, request, std::move(reply));
    return;
  }
  dispatcher_->dispatch(Call{std::move(request.cmd), std::move(request.args), std::move(request.window)},
                        std::move(reply));
}

Status Application::setup() {
  // Logs first: everything after this point reaches the log file.
  services_->config_dir = resolve_app_data_dir();
  record_log_base_dir(services_->config_dir);
  if (auto created = create_log_dir(log_dir()); !created)
    std::cerr << "Failed to create log directory: " << created.error().display() << "\n";
  // Without a log file (a read-only folder, a link planted at the day's
  // file) the program still runs: records stay on standard error, and the
  // reason goes to the page with the start-up status.
  std::vector<std::string> startup_problems;
  if (auto attached = attach_file_logger(services_->config_dir); !attached) {
    startup_problems.push_back("Log file unavailable, logging to standard error: " + attached.error().display());
    logger(kAppLogTarget)->warn("{}", startup_problems.back());
  }
  remove_stale_write_temps(services_->config_dir);
  // A run that was killed left its agent's processes behind. They are
  // ended on a thread of their own: however many run files crashes left
  // (each read, each cgroup folder waited for), the first answer does not
  // wait for them. This run's agents carry marks and folders of its own,
  // which that work never touches.
  const auto runs_dir = services_->config_dir / kRunsDirName;
  if (auto refused = platform::record_own_run(runs_dir)) logger(kAppLogTarget)->warn("Run file not kept: {}", *refused);
  ended_runs_cleanup_ = std::jthread([runs_dir](const std::stop_token& stop) {
    base::run_thread_start_steps();
    if (auto refused = platform::end_processes_of_ended_runs(runs_dir, stop))
      logger(kAppLogTarget)->warn("Run files not read: {}", *refused);
  });
  finish_workspace_move(services_->config_dir);

  // The runtime check: its report, the first status event and the install
  // tasks. The report probes the runtimes' executables, which takes a while;
  // it runs as a task, so commands are answered meanwhile (the page takes
  // the status from the event whenever it comes).
  runtime_installer_ = std::make_unique<runtimes::RuntimeInstaller>(*runtime_, services_->config_dir / kToolsDirName);
  startup_resources_ = std::make_unique<runtimes::StartupResources>(
      *runtime_installer_, [this](std::string_view event, const Json& payload) { host_.emit(event, payload); },
      kAppVersion);
  services_->runtime_installer = runtime_installer_.get();
  services_->startup_resources = startup_resources_.get();
  startup_resources_->set_startup_problems(std::move(startup_problems));
  runtime_->spawn(startup_resources_->report());

  services_->agent = make_agent_client(*services_);

  // Turns cut off by the last exit are closed before any command arrives.
  services_->supervisor = MV_TRY(start_turn_supervisor(*services_));
  // The scheduler relies on the supervisor; it ticks until the exit.
  services_->scheduler = start_scheduler(*services_, background_.get_token());

  // A desktop without a tray host (many Linux sessions) still runs the
  // application: the missing icon is worth a warning, not a failed start.
  if (load_settings().showInTray) {
    if (auto tray = build_tray_menu(host_); !tray) {
      logger(kAppLogTarget)->warn("Failed to create tray: {}", tray.error().display());
    }
  }

  if (host_.window_exists(kMainWindowLabel)) {
    prepare_main_window_chrome(host_, kMainWindowLabel);
    main_window_tracker().set_main_window_label(std::string(kMainWindowLabel));
    heartbeat_->set_last_heartbeat_now();
    main_window_tracker().set_startup_reveal_pending();
    auto post = [this](std::function<void()> fn) { host_.post_to_main(std::move(fn)); };
    runtime_->spawn(
        heartbeat_->watchdog(host_, *sleeper_, post, services_->main_window_config, background_.get_token()));
    heartbeat_->set_last_heartbeat_now();
    runtime_->spawn(startup_fallback(host_, main_window_tracker(), *sleeper_, post, background_.get_token()));
  }
  return {};
}

int Application::run() { return host_.run(); }

void Application::configure_updater(const Json& updater_settings) {
  updater_ = std::make_unique<updater::Updater>(
      updater::updater_config_from(updater_settings, kAppVersion, updater::running_executable()));
  services_->updater = updater_.get();
}

int run_app(platform::Host& host, StartOptions options) {
  // Writes to a closed pipe (a child or a reader gone) are errors, not deaths.
  std::signal(SIGPIPE, SIG_IGN);
  // Descendants of the agent that leave its process tree come back to this
  // process instead of init, so they end with their turn and with the program.
  if (!platform::become_child_subreaper()) std::cerr << "Failed to become the reaper of orphaned descendants\n";

  start_crash_reporting_with_user(resolve_app_data_dir());
  auto context = build_generated_context_on_big_stack();
  asset_scope().set_patterns(resolve_scope_patterns(context.asset_scope));
  int code = 0;
  std::filesystem::path config_dir;
  {
    Application app(host, std::move(options));
    app.services().main_window_config = context.main_window;
    app.configure_updater(context.plugins["updater"]);
    for (const auto& window : context.windows) {
      if (auto created = host.create_window(window); !created) {
        std::cerr << "Failed to create window " << window.label << ": " << created.error().display() << "\n";
      }
    }
    if (auto ready = app.setup(); !ready) {
      panic("error while running MirevakVorn application: " + ready.error().debug());
    }
    code = app.run();
    config_dir = app.services().config_dir;
  }
  // Every task has ended with the application: the database file is made
  // complete on its own.
  if (!config_dir.empty()) store::fold_write_ahead_log(config_dir / store::kDatabaseFileName);
  if (const auto& agents = platform::run_cgroup_folder()) platform::end_cgroup_folder(*agents);
  platform::end_adopted_processes(std::nullopt, {}, kAdoptedEndLimit);
  if (!config_dir.empty()) platform::forget_own_run(config_dir / kRunsDirName);
  stop_crash_reporting();
  return code;
}

}  // namespace mirevak::app
