/*
 * Connects the page's commands to the settings store, the models file and the workspace move.
 * Settings leave through as_shown, and a save hands the same function to the store, which needs it
 * to tell a folder filled in for display from one the page changed.
 */
#include "app/configuration/settings_commands.h"

#include <utility>

#include "app/configuration/custom_models.h"
#include "app/diagnostics/logging.h"

namespace mirevak::app {

using records::AppSettings;
using records::CustomModelConfig;

namespace {

// The stored record as the page is given it.
AppSettings as_shown(AppSettings settings) {
  // If the page was shown A and sends A back while another process has set B, the store sees no
  // change and keeps B. Compared with the bare record, A would look like the page's edit.
  settings.workspaceDir = path_text(default_workspace_dir(settings));
  settings.appLogDir = path_text(log_dir());
  return settings;
}

}  // namespace

// Uses load_for_page because the next save is compared with the record remembered here.
AppSettings effective_settings(SettingsStore& store) { return as_shown(store.load_for_page()); }

Result<AppSettings> get_settings() { return effective_settings(settings_cache()); }

// The page sends back the whole record it was given; what it did not change
// must not undo what another process saved in the meantime.
Status save_settings(const AppSettings& settings) { return settings_cache().write(settings, as_shown); }

Result<std::vector<CustomModelConfig>> get_custom_models() { return load_custom_models(custom_models_file_path()); }

Result<CustomModelConfig> save_custom_model(CustomModelConfig model) {
  return store_custom_model(custom_models_file_path(), std::move(model));
}

Result<bool> delete_custom_model(const std::string& id) { return remove_custom_model(custom_models_file_path(), id); }

Result<WorkspaceDirMigrationResult> change_workspace_dir(const std::string& newPath,
                                                         std::optional<bool> migrateContents,
                                                         const WorkspaceCommandPorts& ports) {
  const WorkspaceMoveContext context{
      .settings = settings_cache(),
      .migrate_project_paths = ports.migrate_project_paths,
      .progress = emit_workspace_migration_progress(ports.emit),
  };
  // An absent choice moves the contents too.
  auto result = migrate_workspace_dir(newPath, migrateContents.value_or(true), context);
  if (!result) return result;
  if (ports.allow_asset_directory) {
    // Also runs when old and new turn out to be the same folder, as that counts as success with
    // nothing moved.
    if (auto allowed = ports.allow_asset_directory(std::filesystem::path(result->nextPath)); !allowed) {
      return fail(std::move(allowed.error()));
    }
  }
  return result;
}

}  // namespace mirevak::app
