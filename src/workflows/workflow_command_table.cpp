#include "workflows/workflow_command_table.h"

#include <optional>
#include <string>
#include <vector>

#include "commands/binding.h"
#include "projects/project_loading.h"
#include "workflows/drama_workspace.h"
#include "workflows/project_types.h"
#include "workflows/redraw_workspace.h"
#include "workflows/workbench_reset.h"

namespace mirevak::workflows {

using commands::arg;
using commands::blocking_command;
using commands::Call;
using Text = std::string;
using OptText = std::optional<std::string>;
using Ports = std::shared_ptr<const WorkflowCommandPorts>;

commands::CommandTable workflow_command_table(base::Runtime& runtime, Ports ports) {
  auto ensure_drama = [ports](const Call&, Text id, OptText name) -> Result<Json> {
    const auto& services = ports->project->services;
    const auto root = MV_TRY(projects::load_project(services, id));
    const auto result = MV_TRY(ensure_drama_workspace(root, name, projects::path_language_of(services)));
    return to_json(result);
  };
  auto ensure_redraw = [ports](const Call&, Text id, OptText name) -> Result<Json> {
    const auto& services = ports->project->services;
    const auto database = MV_TRY(services.database());
    const auto result = MV_TRY(
        ensure_redraw_workspace_for_project(services, database, id, name, projects::path_language_of(services)));
    return to_json(result);
  };
  auto reset_workbench = [ports](const Call&, Text id) -> Result<Json> {
    const auto& services = ports->project->services;
    const auto root = MV_TRY(projects::load_project(services, id));
    const auto result = MV_TRY(reset_drama_workbench(root, *services.clock));
    return to_json(result);
  };
  auto project_types = [ports](const Call&) -> Result<Json> {
    const auto resources = ports->resource_dir();
    if (!resources) return fail(AppError::config("无法读取资源目录: " + resources.error().display()));
    const auto types = MV_TRY(list_workflow_project_types(*resources));
    Json list = Json::array();
    for (const WorkflowProjectType& type : types) list.push_back(to_json(type));
    return list;
  };
  return {
      blocking_command(runtime, "project_ensure_drama_workspace", ensure_drama, arg<Text>("projectId"),
                       arg<OptText>("projectName")),
      blocking_command(runtime, "project_ensure_redraw_workspace", ensure_redraw, arg<Text>("projectId"),
                       arg<OptText>("projectName")),
      blocking_command(runtime, "project_reset_drama_workbench", reset_workbench, arg<Text>("projectId")),
      blocking_command(runtime, "project_list_workflow_project_types", project_types),
  };
}

}  // namespace mirevak::workflows
