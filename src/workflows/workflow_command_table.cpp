#include "workflows/workflow_command_table.h"

#include <optional>
#include <string>

#include "commands/binding.h"
#include "projects/project_loading.h"
#include "workflows/drama_workspace.h"
#include "workflows/redraw_workspace.h"

namespace mirevak::workflows {

using commands::arg;
using commands::blocking_command;
using commands::Call;
using Text = std::string;
using OptText = std::optional<std::string>;
using Ports = std::shared_ptr<const projects::ProjectCommandPorts>;

commands::CommandTable workflow_command_table(base::Runtime& runtime, Ports ports) {
  auto ensure_drama = [ports](const Call&, Text id, OptText name) -> Result<Json> {
    const auto& services = ports->services;
    const auto root = MV_TRY(projects::load_project(services, id));
    const auto result = MV_TRY(ensure_drama_workspace(root, name, projects::path_language_of(services)));
    return to_json(result);
  };
  auto ensure_redraw = [ports](const Call&, Text id, OptText name) -> Result<Json> {
    const auto& services = ports->services;
    const auto database = MV_TRY(services.database());
    const auto result = MV_TRY(
        ensure_redraw_workspace_for_project(services, database, id, name, projects::path_language_of(services)));
    return to_json(result);
  };
  return {
      blocking_command(runtime, "project_ensure_drama_workspace", ensure_drama, arg<Text>("projectId"),
                       arg<OptText>("projectName")),
      blocking_command(runtime, "project_ensure_redraw_workspace", ensure_redraw, arg<Text>("projectId"),
                       arg<OptText>("projectName")),
  };
}

}  // namespace mirevak::workflows
