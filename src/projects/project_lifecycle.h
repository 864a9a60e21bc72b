#pragma once
// Making, adding, listing, changing and removing projects.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "projects/project_services.h"
#include "store/project_record.h"

namespace mirevak::projects {

inline constexpr std::string_view kCreationMarkerPath = ".mirevak/project_creation.json";

// What a new or added project is bound to, from the page's arguments; the
// workspace step runs only when both the type and the skill exist.
struct BindingChoice {
  std::optional<std::string> projectType;
  std::optional<std::string> workflowSkillPath;
  std::vector<std::string> skillPaths;

  // The binding handed to the workspace set-up, when complete.
  std::optional<WorkflowBinding> complete() const;
};
BindingChoice choose_binding(const std::optional<std::string>& project_type,
                             const std::optional<std::string>& workflow_skill_path,
                             const std::optional<std::vector<std::string>>& workflow_skill_paths);

// The folder name of a new project: "My Film: Part 1" gives
// "My-Film--Part-1"; nothing usable gives "Untitled-project".
std::string project_folder_name(std::string_view display_name);

// A uniquely named folder under the workspace folder, marked as made by the
// application, its workflow files prepared, then stored.
Result<store::ProjectRecord> create_project(const ProjectServices& services, const store::Database& database,
                                            const std::optional<std::string>& name,
                                            const std::optional<std::string>& project_type,
                                            const std::optional<std::string>& workflow_skill_path,
                                            const std::optional<std::vector<std::string>>& workflow_skill_paths,
                                            std::string_view path_language);

// Whether `path` may become a project: an existing folder, named by an
// absolute path, that is not the file-system root (which would make the
// whole disk a project). InvalidInput otherwise.
Status check_folder_to_add(std::string_view path);

// Stores an existing folder (check_folder_to_add) and then prepares its
// workflow files; the row stays when that fails.
Result<store::ProjectRecord> add_project(const ProjectServices& services, const store::Database& database,
                                         const std::string& name, const std::string& path,
                                         const std::optional<std::string>& project_type,
                                         const std::optional<std::string>& workflow_skill_path,
                                         const std::optional<std::vector<std::string>>& workflow_skill_paths,
                                         std::string_view path_language);

// A quick-chat folder "session-<local time>-<6 random digits>", stored as a
// managed project named "Quick Chat <local time>".
Result<store::ProjectRecord> create_managed_project_dir(const ProjectServices& services,
                                                        const store::Database& database);

// Every project, after filling in missing workflow bindings from the
// project's own files or conversations and preparing redraw workspaces;
// a failure for one project is logged and never fails the list.
Result<std::vector<store::ProjectRecord>> list_projects(const ProjectServices& services,
                                                        const store::Database& database);

// A JSON document of the project (a repeated key keeps its first place and
// its last value); nothing when it is not an existing regular file.
Result<std::optional<Json>> read_project_json(const std::filesystem::path& root, std::string_view relative);

}  // namespace mirevak::projects
