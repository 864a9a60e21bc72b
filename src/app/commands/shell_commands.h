#pragma once
// Bodies of the shell's commands that join several of its parts; the others
// live with the part they serve (settings, pickers, logs, theme...).

#include <optional>
#include <string>
#include <string_view>

#include <asio/awaitable.hpp>

#include "app/configuration/workspace_dir.h"
#include "app/shell/services.h"
#include "base/error.h"

namespace mirevak::app {

// What check_for_updates opens: a public source-code hosting site's front page.
inline constexpr const char* kUpdatePageUrl = "https://github.com/";

// check_for_updates: opens the update page; answers true.
asio::awaitable<Result<bool>> check_for_updates(platform::Host& host);

// change_workspace_dir: the workspace move with its collaborators: the
// database (opened first; failing to open it is the answer), the page's asset
// scope, and the progress events for every window.
Result<WorkspaceDirMigrationResult> change_workspace_dir_command(AppServices& services, const std::string& new_path,
                                                                 std::optional<bool> migrate_contents);

// prepare_update_restart: marks the application as quitting, so that closing
// the window for the update's restart does not hide it in the tray.
Result<bool> prepare_update_restart();

// renderer_health_ping from the window `label`.
Status renderer_health_ping_command(AppServices& services, std::string_view label);

// restart_app: answers at once; the restart runs on the main thread once the
// answer has had time to reach the page.
Result<bool> restart_app_command(AppServices& services);

}  // namespace mirevak::app
