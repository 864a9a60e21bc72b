/*
 * Builds the two sets of callbacks through which the project and workflow commands reach the
 * application. Most of them capture AppServices by reference and read it when called, so the
 * services must outlive the ports. The project ports are made first and then shared with the
 * workflow ports, which keep them alive.
 */
#include "app/shell/project_ports.h"

#include <cstdlib>
#include <string>
#include <system_error>

#include "agent/ui_language.h"
#include "app/assets/asset_scope.h"
#include "app/commands/command_database.h"
#include "app/configuration/config_dir.h"
#include "app/configuration/workspace_dir.h"
#include "app/shell/main_thread.h"
#include "member/auth_state.h"
#include "platform/user_folders.h"
#include "recording/window_recording.h"
#include "runtimes/install.h"
#include "runtimes/lookup.h"
#include "workflows/redraw_workspace.h"

namespace mirevak::app {

namespace fs = std::filesystem;

namespace {

// The path is moved into the callable, which then owns it while the coroutine waits for the main
// thread; the host is held by reference and must outlive that wait.
asio::awaitable<Status> open_on_main(platform::Host& host, std::string path) {
  auto open = [&host, path = std::move(path)] { return host.open_path(path); };
  co_return co_await run_on_main(host, std::move(open));
}

// Where the window recordings are kept.
std::optional<fs::path> recordings_dir() {
  auto dir = recording::recording_save_dir(platform::user_videos_dir());
  // An absent folder becomes an empty optional, so callers must check before using the path.
  if (!dir) return std::nullopt;
  return *dir;
}

}  // namespace

std::shared_ptr<const projects::ProjectCommandPorts> project_command_ports(AppServices& s) {
  auto ports = std::make_shared<projects::ProjectCommandPorts>();
  ports->services.database = [&s] { return command_database(s); };
  ports->services.workspace_dir = [] { return current_workspace_dir(); };
  ports->services.clock = &s.clock;
  ports->services.random_u32 = projects::secure_random_u32;
  ports->services.english_ui = agent::current_ui_language;
  ports->services.prepare_workspace = [](const fs::path& root, const std::string& name,
                                         const projects::WorkflowBinding& binding, bool created_by_app,
                                         std::string_view path_language) {
    return workflows::ensure_redraw_workspace(root, name, binding, created_by_app, path_language);
  };
  ports->open_path = [&s](std::string path) { return open_on_main(s.host, std::move(path)); };
  ports->allow_asset_file = [](const fs::path& file) { asset_scope().allow_file(file); };
  // Read at call time, so a folder settled after these ports were built is still the one answered.
  ports->config_dir = [&s] { return s.config_dir; };
  ports->recordings_dir = recordings_dir;
  return ports;
}

std::shared_ptr<const workflows::WorkflowCommandPorts> workflow_command_ports(
    AppServices& s, std::shared_ptr<const projects::ProjectCommandPorts> project) {
  auto ports = std::make_shared<workflows::WorkflowCommandPorts>();
  ports->project = std::move(project);
  ports->resource_dir = resource_dir;
  // The configuration folder is read at each call: these ports are made
  // before the setup step has settled it.
  ports->node_bin_dir = [&s] { return runtimes::selected_node_bin_dir(s.config_dir / kToolsDirName); };
  // runtime_installer is null until the setup step makes it; a call before then completes without
  // installing anything.
  ports->install_node = [&s]() -> asio::awaitable<void> {
    if (s.runtime_installer) co_await s.runtime_installer->install_node_runtime();
  };
  // A configuration folder that cannot be resolved ends the call with that error, before the key
  // is looked up; the explicit return type lets MV_TRY return it from the lambda.
  ports->stored_api_key = [&s]() -> Result<std::optional<std::string>> {
    return member::stored_api_key(MV_TRY(command_config_dir(s)));
  };
  ports->valid_member_token = [&s]() -> Result<std::optional<std::string>> {
    return member::valid_member_token(MV_TRY(command_config_dir(s)));
  };
  ports->auth_state_path = [&s] { return member::auth_state_path(s.config_dir); };
  ports->allow_asset_directory = [](const fs::path& folder) { asset_scope().allow_directory(folder); };
  return ports;
}

}  // namespace mirevak::app
