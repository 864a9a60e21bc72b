#pragma once
// Loading a project by id: the first step of almost every project command.
// On the way a redraw-bound project whose folder exists has its redraw
// workspace brought up to date, so every command works on a prepared folder.

#include <filesystem>
#include <string_view>

#include "base/error.h"
#include "projects/project_services.h"
#include "store/project_record.h"

namespace mirevak::projects {

// The project's folder as stored (not canonical, not tested for existence).
// InvalidInput "项目不存在" for an unknown id.
Result<std::filesystem::path> load_project(const ProjectServices& services, std::string_view project_id);
Result<std::filesystem::path> load_project_in_store(const ProjectServices& services, const store::Database& database,
                                                    std::string_view project_id);

// Prepares the redraw workspace of a redraw-bound project whose folder
// exists; legacy localization projects and others are left alone. Never
// changes the record or the store.
Status ensure_redraw_project_binding(const ProjectServices& services, const store::ProjectRecord& record);

}  // namespace mirevak::projects
