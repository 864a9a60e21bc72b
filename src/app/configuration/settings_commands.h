#pragma once
// Bodies of the page's settings commands: the settings record, the custom
// models and the workspace directory move.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/configuration/settings.h"
#include "app/configuration/workspace_dir.h"
#include "base/error.h"
#include "base/json.h"
#include "records/custom_models.h"
#include "records/settings_records.h"

namespace mirevak::app {

inline constexpr const char* kSettingsCommandsLogTarget = "mirevak_vorn_lib::commands::settings";

// A copy of the store's settings with the folders the page shows filled in:
// the effective workspace directory and the log folder. The cache is not
// changed.
records::AppSettings effective_settings(SettingsStore& store);

// get_settings: effective_settings of the process-wide store.
Result<records::AppSettings> get_settings();
// save_settings: stores the whole record (answers null).
Status save_settings(const records::AppSettings& settings);

// get_custom_models, save_custom_model, delete_custom_model on "models.json"
// in the configuration directory.
Result<std::vector<records::CustomModelConfig>> get_custom_models();
Result<records::CustomModelConfig> save_custom_model(records::CustomModelConfig model);
Result<bool> delete_custom_model(const std::string& id);

// What change_workspace_dir needs from the rest of the application.
struct WorkspaceCommandPorts {
  // Rewrites project paths in the database, which the caller has opened
  // before calling (a failure to open it is the command's answer).
  ProjectPathMigrator migrate_project_paths;
  // Lets the page's asset protocol read a folder and everything in it.
  std::function<Status(const std::filesystem::path&)> allow_asset_directory;
  // Sends an event to every window.
  std::function<void(std::string_view event, const Json& payload)> emit;
};

// change_workspace_dir: moves the workspace directory (contents too unless
// `migrateContents` is false), then opens the new folder to the page's asset
// protocol. When only that last step fails, its error is the answer while the
// move, the database and the settings stay changed.
Result<WorkspaceDirMigrationResult> change_workspace_dir(const std::string& newPath,
                                                         std::optional<bool> migrateContents,
                                                         const WorkspaceCommandPorts& ports);

}  // namespace mirevak::app
