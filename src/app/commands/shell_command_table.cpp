/*
 * Binds the names the page calls to the functions that do the work, and states how each one's
 * arguments are read from the call. An entry joins a name, a small adapter lambda and a list of
 * argument readers; when the command is invoked, the values read are passed to the lambda after
 * the Call. Most adapters only forward to a function of another part, adding the host, the runtime
 * or the services it needs. The shared state is the AppServices object, which the adapters reach
 * by reference.
 */
#include "app/commands/shell_command_table.h"

#include <optional>
#include <string>
#include <vector>

#include "app/commands/shell_commands.h"
#include "app/configuration/auto_launch.h"
#include "app/configuration/settings_commands.h"
#include "app/diagnostics/issue_report.h"
#include "app/diagnostics/log_archive.h"
#include "app/diagnostics/log_folder.h"
#include "app/diagnostics/page_log.h"
#include "app/windows/clipboard.h"
#include "app/windows/external_links.h"
#include "app/windows/native_pickers.h"
#include "app/windows/tray.h"
#include "app/windows/window_theme.h"
#include "commands/binding.h"
#include "records/custom_models.h"
#include "records/settings_records.h"

namespace mirevak::app {

namespace {

using commands::arg;
using commands::blocking_command;
using commands::Call;
using commands::main_command;
using commands::path_arg;
using commands::task_command;

using Text = std::string;
using OptText = std::optional<std::string>;
using OptTexts = std::optional<std::vector<std::string>>;
using OptBool = std::optional<bool>;

using records::AppSettings;
using records::CustomModelConfig;

}  // namespace

// The lambdas capture the services object itself, not a copy, so they see its state at call time;
// s.runtime, in contrast, is already passed to blocking_command while the table is built. Most
// task lambdas are plain functions returning another function's awaitable, so their captures are
// read before they return. The restart_app lambda is itself a coroutine that uses its capture, so
// its closure must stay alive until that coroutine has finished.
commands::CommandTable shell_command_table(AppServices& s) {
  // Argument readers are matched to lambda parameters by position, the Call excepted: in app_log,
  // "level", "message" and "target" fill level, message and target in that order. Swapping two
  // readers of the same type would still compile and would silently exchange the values. The
  // quoted keys and command names are what the page sends, so renaming one here breaks its
  // callers.
  return {
      task_command(
          "app_log",
          [](const Call&, Text level, Text message, OptText target) -> asio::awaitable<Status> {
            // app_log is an ordinary call; co_return only gives it the awaitable form that a task
            // body needs. The parameters are taken by value so that the coroutine frame owns them.
            co_return app_log(level, message, target);
          },
          arg<Text>("level"), arg<Text>("message"), arg<OptText>("target")),
      blocking_command(
          s.runtime, "change_workspace_dir",
          [&s](const Call&, const Text& new_path, OptBool migrate_contents) {
            // Plain references are enough for the path here, since this lambda is no coroutine and
            // finishes its work before it returns. An omitted migrateContents is handed on as an
            // empty optional, which stays distinct from an explicit false.
            return change_workspace_dir_command(s, new_path, migrate_contents);
          },
          path_arg<Text>("newPath"), arg<OptBool>("migrateContents")),
      task_command("check_for_updates", [&s](const Call&) { return check_for_updates(s.host); }),
      task_command("compress_error_logs", [&s](const Call&) { return compress_error_logs(s.runtime); }),
      task_command(
          "copy_text_to_clipboard",
          [&s](const Call&, Text text) { return copy_text_to_clipboard(s.host, std::move(text)); }, arg<Text>("text")),
      blocking_command(
          s.runtime, "delete_custom_model", [](const Call&, const Text& id) { return delete_custom_model(id); },
          arg<Text>("id")),
      blocking_command(s.runtime, "get_auto_launch_status", [](const Call&) { return get_auto_launch_status(); }),
      blocking_command(s.runtime, "get_custom_models", [](const Call&) { return get_custom_models(); }),
      task_command("get_settings",
                   [](const Call&) -> asio::awaitable<Result<AppSettings>> { co_return get_settings(); }),
      task_command("open_app_log_dir", [&s](const Call&) { return open_app_log_dir(s.host); }),
      task_command(
          "open_external", [&s](const Call&, Text url) { return open_external(s.host, std::move(url)); },
          arg<Text>("url")),
      task_command(
          "pick_native_file",
          [&s](const Call&, OptText title, OptTexts types) {
            // Both optionals are passed on as received: no default title or file type is filled in
            // at this level.
            return pick_native_file(s.host, std::move(title), std::move(types));
          },
          arg<OptText>("title"), arg<OptTexts>("fileTypes")),
      task_command(
          "pick_native_files",
          [&s](const Call&, OptText title, OptTexts types) {
            // Reads the same keys as the single-file picker above, so a change to either argument
            // belongs in both entries.
            return pick_native_files(s.host, std::move(title), std::move(types));
          },
          arg<OptText>("title"), arg<OptTexts>("fileTypes")),
      task_command(
          "pick_native_project_directory",
          [&s](const Call&, OptText title) { return pick_native_project_directory(s.host, std::move(title)); },
          arg<OptText>("title")),
      main_command("prepare_update_restart", [](const Call&) { return prepare_update_restart(); }),
      main_command("renderer_health_ping",
                   [&s](const Call& call) { return renderer_health_ping_command(s, call.window); }),
      task_command("restart_app",
                   [&s](const Call&) -> asio::awaitable<Result<bool>> { co_return restart_app_command(s); }),
      blocking_command(
          s.runtime, "save_custom_model",
          [](const Call&, CustomModelConfig model) { return save_custom_model(std::move(model)); },
          arg<CustomModelConfig>("model")),
      task_command(
          "save_settings",
          [](const Call&, AppSettings settings) -> asio::awaitable<Status> { co_return save_settings(settings); },
          arg<AppSettings>("settings")),
      blocking_command(
          s.runtime, "set_auto_launch", [](const Call&, bool enabled) { return set_auto_launch(enabled); },
          arg<bool>("enabled")),
      task_command(
          "set_window_theme",
          [&s](const Call& call, Text theme) { return set_window_theme(s.host, call.window, std::move(theme)); },
          arg<Text>("theme")),
      // Any JSON value: the report archive keeps it whole.
      task_command(
          "support_submit_conversation_report",
          [&s](const Call&, Json payload) { return support_submit_conversation_report(s.runtime, std::move(payload)); },
          arg<Json>("payload")),
      task_command("update_tray_menu", [&s](const Call&) { return update_tray_menu(s.host); }),
  };
}

}  // namespace mirevak::app
