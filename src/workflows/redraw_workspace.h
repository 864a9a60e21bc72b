#pragma once
// Preparing a project folder for the video redraw workflow: legacy folders
// migrated, the working folders of the project's layout, the manifest and
// the capabilities document. Projects bound to another workflow only get a
// small generic manifest. Every call repairs what is missing and rewrites
// nothing that is current.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "projects/project_services.h"
#include "projects/workflow_binding.h"
#include "store/database.h"

namespace mirevak::workflows {

// The 28 working folders of the redraw layout, in creation order.
std::vector<std::string_view> redraw_workspace_folders(bool english);

Status create_redraw_directories(const std::filesystem::path& root, bool english);

// True for the English layout. What the project's manifest declares or
// holds decides first, then the folders on disk, then `fallback_language`.
bool detect_redraw_path_language(const std::filesystem::path& root, std::string_view fallback_language);

// The workspace step of project creation, adding and loading.
Status ensure_redraw_workspace(const std::filesystem::path& root, const std::optional<std::string>& project_name,
                               const projects::WorkflowBinding& binding, bool created_by_app,
                               std::string_view path_language);

// What `project_ensure_redraw_workspace` answers.
struct RedrawWorkspaceResult {
  std::string manifestPath = ".mirevak/project_manifest.json";
  std::string capabilitiesPath = ".mirevak/capabilities.json";
  std::vector<std::string> directories;
  std::vector<std::string> createdDirectories;
  std::vector<std::string> createdFiles;
};
Json to_json(const RedrawWorkspaceResult& result);

// Turns the project into a redraw workspace whatever its stored type and
// reports what this call added.
Result<RedrawWorkspaceResult> ensure_redraw_workspace_for_project(const projects::ProjectServices& services,
                                                                  const store::Database& database,
                                                                  std::string_view project_id,
                                                                  const std::optional<std::string>& project_name,
                                                                  std::string_view ui_language);

}  // namespace mirevak::workflows
