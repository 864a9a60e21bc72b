/*
 * Connects page commands to the database, asset scope, window host, heartbeat and restart code.
 * The functions hold no state of their own: they act on the services passed in or on
 * application-wide state, and pass callbacks where the called part should not depend on those
 * services directly.
 */
#include "app/commands/shell_commands.h"
#include "base/cause.h"

#include "app/app_refusals.h"
#include "app/assets/asset_scope.h"
#include "app/commands/command_database.h"
#include "app/configuration/settings_commands.h"
#include "app/shell/application.h"
#include "app/shell/quitting.h"
#include "app/shell/restart.h"
#include "app/windows/external_links.h"
#include "store/project_path_migration.h"

namespace mirevak::app {

asio::awaitable<Result<bool>> check_for_updates(platform::Host& host) {
  Status opened = co_await open_url_on_main(host, kUpdatePageUrl);
  if (!opened) co_return fail(AppError::message(base::with_cause(kOpenUpdatePageFailedText, opened.error().display())));
  co_return true;
}

Result<WorkspaceDirMigrationResult> change_workspace_dir_command(AppServices& s, const std::string& new_path,
                                                                 std::optional<bool> migrate_contents) {
  // Comes before the ports are built, so a database that cannot be opened ends the command with
  // nothing moved.
  const store::Database database = MV_TRY(command_database(s));
  WorkspaceCommandPorts ports{
      .migrate_project_paths =
          [database](const std::string& old_root, const std::string& new_root) {
            // The lambda holds its own copy of the handle, while emit below refers to the
            // services.
            return store::migrate_project_paths(database, old_root, new_root);
          },
      .allow_asset_directory = [](const std::filesystem::path& folder) -> Status {
        asset_scope().allow_directory(folder);
        return {};
      },
      .emit = [&s](std::string_view event, const Json& payload) { s.host.emit(event, payload); },
  };
  return change_workspace_dir(new_path, migrate_contents, ports);
}

Result<bool> prepare_update_restart() {
  // Only sets the quitting mark; the restart itself is not started here.
  set_app_quitting();
  return true;
}

Status renderer_health_ping_command(AppServices& s, std::string_view label) {
  s.heartbeat.renderer_health_ping(s.host, label);
  return {};
}

Result<bool> restart_app_command(AppServices& s) {
  // The outer callback merely posts restart_now to the main thread. It holds a reference to the
  // services, which must therefore still exist when the callback runs, after this function has
  // returned.
  return restart_app(s.runtime, s.sleeper, [&s] { s.host.post_to_main([] { restart_now(); }); });
}

}  // namespace mirevak::app
