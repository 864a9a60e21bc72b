#pragma once
// What the project bodies reach of the rest of the application, passed in
// as plain functions so that the projects subsystem depends on nothing
// above it and tests can hand in fakes.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/time.h"
#include "projects/workflow_binding.h"
#include "store/database.h"

namespace mirevak::projects {

// Prepares the workflow files of a project folder for its binding (the
// drama and redraw workflows' set-up): the folder, the project's name, the
// binding, whether this call created the folder, and the path language
// ("zh-CN" or "en-US").
using PrepareWorkspace =
    std::function<Status(const std::filesystem::path& root, const std::string& project_name,
                         const WorkflowBinding& binding, bool created_by_app, std::string_view path_language)>;

// The set-up used until the workflows provide theirs: it prepares nothing.
Status prepare_nothing(const std::filesystem::path&, const std::string&, const WorkflowBinding&, bool,
                       std::string_view);

struct ProjectServices {
  // A fresh store handle for each call.
  std::function<Result<store::Database>()> database;
  // The folder in which new projects are created (the settings' workspace
  // folder); never fails and creates nothing.
  std::function<std::filesystem::path()> workspace_dir;
  PrepareWorkspace prepare_workspace = prepare_nothing;
  // Whether the interface language is English; it chooses the path
  // language of new workflow folders.
  std::function<bool()> english_ui = [] { return false; };
  const base::Clock* clock = &base::system_clock();
  // 32 bits from the system's secure random source.
  std::function<Result<std::uint32_t>()> random_u32;
};

// "en-US" for an English interface, else "zh-CN".
std::string path_language_of(const ProjectServices& services);

// The system's secure random source.
Result<std::uint32_t> secure_random_u32();

}  // namespace mirevak::projects
