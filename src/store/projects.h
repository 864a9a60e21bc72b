#pragma once
// The projects table: look-ups, the list, insertion, renaming and moving,
// deletion and the workflow binding. Moving the workspace directory rewrites
// stored paths with migrate_project_paths (project_path_migration.h).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "store/connection.h"
#include "store/database.h"
#include "store/project_record.h"

namespace mirevak::store {

// The columns every project query selects, in the order map_project_row reads.
inline constexpr std::string_view kProjectColumns =
    "id, name, path, created_at, updated_at, last_opened_at, managed, project_type, workflow_skill_path";

ProjectRecord map_project_row(Row& row);

// Look-ups on a connection the caller holds; the id and path are used as given.
Result<std::optional<ProjectRecord>> fetch_project(Connection& connection, std::string_view project_id);
// The path is compared exactly: letter case and separators count.
Result<std::optional<ProjectRecord>> fetch_project_by_path(Connection& connection, std::string_view path);
// Every project, most recently changed first.
Result<std::vector<ProjectRecord>> fetch_all_projects(Connection& connection);

// Nothing (not an error) for an unknown id.
Result<std::optional<ProjectRecord>> get_project(const Database& database, std::string_view project_id);

// Most recently changed first.
Result<std::vector<ProjectRecord>> list_all_projects(const Database& database);

// A path that is already stored answers the stored project unchanged.
Result<ProjectRecord> insert_project(const Database& database, std::string_view name, std::string_view path,
                                     bool managed, const std::optional<std::string>& project_type,
                                     const std::optional<std::string>& workflow_skill_path);

// A blank or absent name or path keeps the stored one.
Result<ProjectRecord> update_project(const Database& database, std::string_view project_id,
                                     const std::optional<std::string>& name, const std::optional<std::string>& path);

// Whether a row was deleted. Its conversations, drafts and scheduled tasks go
// with it (foreign keys); files on disk are not touched.
Result<bool> delete_project(const Database& database, std::string_view project_id);

// Fills in the half of the binding the project lacks; a stored type or skill
// path is never replaced.
Result<ProjectRecord> set_project_workflow_binding(const Database& database, std::string_view project_id,
                                                   std::string_view project_type, std::string_view workflow_skill_path);

}  // namespace mirevak::store
