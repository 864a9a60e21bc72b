/*
 * Binds the page's workflow command names to handlers over shared ports, which turn project ids
 * into folders, call the workflow functions and answer JSON. Quick file work is registered as
 * blocking commands. Canvas actions and artifact saves share one coroutine that finds the project
 * and script, readies Node, and then runs a body on the blocking pool. Supplement start and wait
 * are handed to coroutines of their own, while recovery combines the state files with the runs
 * live in this process. The handlers share ownership of the ports but only refer to the runtime,
 * which must outlive the table.
 */
#include "workflows/workflow_command_table.h"
#include "base/cause.h"

#include <optional>
#include <string>
#include <vector>

#include "commands/binding.h"
#include "projects/project_loading.h"
#include "projects/project_paths.h"
#include "projects/workspace_preview.h"
#include "workflows/artifact_saver.h"
#include "workflows/canvas_actions.h"
#include "workflows/drama_workspace.h"
#include "workflows/project_types.h"
#include "workflows/redraw_workspace.h"
#include "workflows/skill_scripts.h"
#include "workflows/supplement_commands.h"
#include "workflows/supplement_runs.h"
#include "workflows/supplement_tasks.h"
#include "workflows/workbench_reset.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

using commands::arg;
using commands::blocking_command;
using commands::Call;
using commands::path_arg;
using commands::task_command;
using Text = std::string;
using OptText = std::optional<std::string>;
using Ports = std::shared_ptr<const WorkflowCommandPorts>;
namespace fs = std::filesystem;

namespace {

// What the locating step finds, handed on to the body, which runs later as a separate step on the
// blocking pool. Without a node_dir the body still runs and leaves the choice of program to
// resolve_node_program.
struct ScriptCall {
  fs::path root;  // as stored
  fs::path script;
  std::optional<fs::path> node_dir;
};
using ScriptBody = std::function<Result<Json>(const ScriptCall&)>;

// The project and the script first; then Node, installed when none is
// found (whatever the install reports, the run is tried); then the body on
// the blocking pool.
asio::awaitable<Result<Json>> run_script_command(base::Runtime& runtime, Ports ports, std::string project_id,
                                                 std::string_view script, std::string_view failure_head,
                                                 ScriptBody body) {
  // The script name and failure text are captured as views, so they must outlive the coroutine:
  // callers pass constants or a static string. The project is loaded first, so an unknown project
  // is reported before a missing script.
  std::function<Result<ScriptCall>()> locate = [ports, project_id, script, failure_head]() -> Result<ScriptCall> {
    ScriptCall call;
    call.root = MV_TRY(projects::load_project(ports->project->services, project_id));
    // A missing resource folder does not end the command. Its error is dropped and the script
    // search goes on without that folder.
    auto resources = ports->resource_dir();
    call.script =
        MV_TRY(find_skill_script(resources ? std::optional<fs::path>(*resources) : std::nullopt, script, failure_head));
    call.node_dir = ports->node_bin_dir();
    return call;
  };
  auto located = co_await runtime.spawn_blocking(std::move(locate));
  // Returns before Node is looked at, so a wrong project or a missing script never starts an
  // install.
  if (!located) co_return fail(std::move(located.error()));
  located->node_dir = co_await ready_node_dir(runtime, ports, located->node_dir);
  // The step owns the body and the call, since it runs on another thread; located is not used
  // after this move.
  std::function<Result<Json>()> step = [body = std::move(body), call = std::move(*located)] { return body(call); };
  co_return co_await runtime.spawn_blocking(std::move(step));
}

// What the narrator voice action needs of the member's login.
Result<std::vector<std::pair<std::string, std::string>>> narrator_voice_environment(const WorkflowCommandPorts& p) {
  // The key comes first: when it cannot be had, the token is not asked for.
  std::string key = MV_TRY(member_api_key(p, true));
  auto token = p.valid_member_token();
  // Two layers again: a failure to read the token refuses the action, while a read that finds none
  // lets it go on without the token variables.
  if (!token)
    return fail(
        AppError::message(base::with_cause(kReadTokenFailedText, token.error().display(), base::kFullWidthCauseMark)));
  std::vector<std::pair<std::string, std::string>> env = {
      {"MIREVAK_APP_CONFIG_DIR", p.project->config_dir().string()},
      {"MIREVAK_AUTH_STATE_PATH", p.auth_state_path().string()},
      {"MIREVAK_EXPECTED_REGION", "CN"},
      {"MIREVAK_API_KEY", std::move(key)},
  };
  // Both names carry the same token, and without one neither is set, so the script does not meet
  // an empty value.
  if (*token) {
    env.emplace_back("MIREVAK_MEMBER_TOKEN", **token);
    env.emplace_back("MIREVAK_AUTH_TOKEN", **token);
  }
  return env;
}

// Runs one canvas action and then opens what it produced to the page. Both the folder and the
// single files are allowed only after the script has succeeded.
Result<Json> canvas_action(const WorkflowCommandPorts& ports, const std::string& project_id, const ScriptCall& call,
                           const std::string& action, const Json& payload) {
  std::vector<std::pair<std::string, std::string>> env;
  // Only this action is given the member's login; for others the list of extra variables stays
  // empty.
  if (action == kNarratorVoiceAction) env = MV_TRY(narrator_voice_environment(ports));
  auto result = MV_TRY(
      run_canvas_action_script(call.root, call.script, action, payload, resolve_node_program(call.node_dir), env));
  // The project is looked up again because the script may have run for long: access is opened for
  // the folder stored now, not for the one the call began with.
  const fs::path root = MV_TRY(projects::load_project(ports.project->services, project_id));
  auto canonical = projects::canonicalize_path(root);
  // If the folder cannot be resolved, no access is granted, but the action's result is still
  // answered.
  if (canonical) {
    ports.allow_asset_directory(*canonical);
    // Only files that really lie in the project, links resolved, are
    // opened to the page.
    for (const std::string& entry : result.assetPaths) {
      // An entry that fails the check is passed over without an error, and the rest are still
      // opened. An entry such as "../other/a.png" that leads out of the project is not opened,
      // though it stays in the answer.
      auto file = projects::join_and_check_in_project(*canonical, entry);
      if (file) ports.project->allow_asset_file(*file);
    }
  }
  return records::to_json(result);
}

// Keeps the order of the list. An empty list becomes an empty array, not null.
Json records_json(const std::vector<records::SupplementTaskRecord>& list) {
  Json out = Json::array();
  for (const auto& record : list) out.push_back(records::to_json(record));
  return out;
}

// Builds the save request before the script runs, so a request refused there starts no process. A
// save that ends in another status than "saved" is still an answer, not an error.
Result<Json> save_artifact(const WorkflowCommandPorts& ports, const std::string& project_id, const ScriptCall& call,
                           const std::string& path, const std::string& content, const std::string& base_content,
                           bool confirm) {
  const Json request = MV_TRY(workspace_save_request(call.root, path, content, base_content, confirm));
  auto result = MV_TRY(save_workspace_artifact(call.root, call.script, request, resolve_node_program(call.node_dir)));
  // Stays null unless the script reports "saved", so the page can tell a written file from one
  // left alone.
  Json file = nullptr;
  if (result.status == "saved") {
    // Read back from disk after the script has finished, so the page gets what was stored rather
    // than the text it sent.
    const fs::path root = MV_TRY(projects::load_project(ports.project->services, project_id));
    // The plan is a document the page works with: answered whole.
    file = records::to_json(MV_TRY(projects::read_workspace_file_preview(root, path, projects::TextLimit::Document)));
  }
  return records::workspace_artifact_answer(result, std::move(file));
}

}  // namespace

commands::CommandTable workflow_command_table(base::Runtime& runtime, const Ports& ports) {
  auto ensure_drama = [ports](const Call&, const Text& id, const OptText& name) -> Result<Json> {
    const auto& services = ports->project->services;
    const auto root = MV_TRY(projects::load_project(services, id));
    const auto result = MV_TRY(ensure_drama_workspace(root, name, projects::path_language_of(services)));
    return to_json(result);
  };
  // The database is opened before the workspace is touched, so a database that cannot be opened
  // leaves the project folder as it was.
  auto ensure_redraw = [ports](const Call&, const Text& id, const OptText& name) -> Result<Json> {
    const auto& services = ports->project->services;
    const auto database = MV_TRY(services.database());
    const auto result =
        MV_TRY(ensure_redraw_workspace_for_project(services, database, id, name, projects::path_language_of(services)));
    return to_json(result);
  };
  auto reset_workbench = [ports](const Call&, const Text& id) -> Result<Json> {
    const auto& services = ports->project->services;
    const auto root = MV_TRY(projects::load_project(services, id));
    // The services' clock supplies the time that goes into the backup's file name.
    const auto result = MV_TRY(reset_drama_workbench(root, *services.clock));
    return to_json(result);
  };
  auto project_types = [ports](const Call&) -> Result<Json> {
    // Unlike the script commands, this one has nothing to answer without the resource folder, so
    // its absence is an error.
    const auto resources = ports->resource_dir();
    if (!resources) return fail(AppError::config(base::with_cause(kNoResourceDirText, resources.error().display())));
    const auto types = MV_TRY(list_workflow_project_types(*resources));
    Json list = Json::array();
    for (const WorkflowProjectType& type : types) list.push_back(to_json(type));
    return list;
  };
  // Held for the commands' lifetime: the commands keep a view of it.
  static const std::string redraw_canvas_missing =
      script_missing_head(kRedrawCanvasScriptMissingText, kRedrawCanvasScript);
  // Makes one handler per canvas script. The handler keeps both texts as views, so only texts that
  // live as long as the commands may be passed in.
  auto canvas = [&runtime, ports](std::string_view script, std::string_view failure_head) {
    return [&runtime, ports, script, failure_head](const Call&, const Text& id, Text action,
                                                   Json payload) -> asio::awaitable<Result<Json>> {
      // The handler is a plain function that returns an awaitable, so the body must own all it
      // needs: id is copied, action and payload are moved in. A reference to the handler's
      // arguments could dangle by the time the body runs.
      ScriptBody body = [ports, id, action = std::move(action), payload = std::move(payload)](const ScriptCall& call) {
        return canvas_action(*ports, id, call, action, payload);
      };
      return run_script_command(runtime, ports, id, script, failure_head, std::move(body));
    };
  };
  // Follows the same pattern as the canvas handler: the texts are moved into the body before the
  // awaitable is returned.
  auto save = [&runtime, ports](const Call&, const Text& id, Text path, Text content, Text base,
                                bool confirm) -> asio::awaitable<Result<Json>> {
    ScriptBody body = [ports, id, path = std::move(path), content = std::move(content), base = std::move(base),
                       confirm](const ScriptCall& call) {
      return save_artifact(*ports, id, call, path, content, base, confirm);
    };
    return run_script_command(runtime, ports, id, kWorkspaceSaverScript, kSaverMissingText, std::move(body));
  };
  auto list_supplements = [ports](const Call&, const Text& id) -> Result<Json> {
    const auto stored = MV_TRY(projects::load_project(ports->project->services, id));
    const auto root = MV_TRY(projects::canonicalize_path(stored));
    return records_json(MV_TRY(list_supplement_tasks(root)));
  };
  auto recover_supplements = [ports](const Call&, const Text& id) -> Result<Json> {
    const auto& services = ports->project->services;
    const auto stored = MV_TRY(projects::load_project(services, id));
    // Live runs are counted under the canonical folder. With the stored path a run could go
    // unnoticed, and its task could be marked failed while its script is still working.
    const auto root = MV_TRY(projects::canonicalize_path(stored));
    return records_json(MV_TRY(recover_supplement_tasks(root, active_supplement_job_ids(root), services.clock->now())));
  };
  // Live runs are not consulted: the status in the record alone decides whether the task may be
  // dismissed.
  auto dismiss_supplement = [ports](const Call&, const Text& id, const Text& job) -> Result<Json> {
    const auto& services = ports->project->services;
    const auto root = MV_TRY(projects::load_project(services, id));
    return records::to_json(MV_TRY(dismiss_supplement_task(root, job, services.clock->now())));
  };
  // The id and the request are taken by value and moved on, so the coroutine does not depend on
  // the caller's arguments.
  auto start_supplement = [&runtime, ports](const Call&, Text id, records::StartSupplementTaskRequest request) {
    return start_supplement_task(runtime, ports, std::move(id), std::move(request));
  };
  auto wait_supplement = [&runtime, ports](const Call&, Text id, Text job) {
    return wait_supplement_task(runtime, ports, std::move(id), std::move(job));
  };
  // The command names and argument names are what the page sends, so changing one breaks its
  // calls. The arguments stand in the order of the handler's parameters after Call.
  return {
      task_command("project_start_supplement_task", start_supplement, arg<Text>("projectId"),
                   arg<records::StartSupplementTaskRequest>("request")),
      task_command("project_wait_supplement_task", wait_supplement, arg<Text>("projectId"), arg<Text>("jobId")),
      blocking_command(runtime, "project_list_supplement_tasks", list_supplements, arg<Text>("projectId")),
      blocking_command(runtime, "project_recover_supplement_tasks", recover_supplements, arg<Text>("projectId")),
      blocking_command(runtime, "project_dismiss_supplement_task", dismiss_supplement, arg<Text>("projectId"),
                       arg<Text>("jobId")),
      task_command("project_run_redraw_canvas_action", canvas(kRedrawCanvasScript, redraw_canvas_missing),
                   arg<Text>("projectId"), arg<Text>("action"), arg<Json>("payload")),
      task_command("project_run_drama_canvas_action", canvas(kDramaCanvasScript, kDramaCanvasScriptMissingText),
                   arg<Text>("projectId"), arg<Text>("action"), arg<Json>("payload")),
      task_command("project_save_workspace_artifact", save, arg<Text>("projectId"), path_arg<Text>("path"),
                   arg<Text>("content"), arg<Text>("baseContent"), arg<bool>("confirmVideoImpact")),
      blocking_command(runtime, "project_ensure_drama_workspace", ensure_drama, arg<Text>("projectId"),
                       arg<OptText>("projectName")),
      blocking_command(runtime, "project_ensure_redraw_workspace", ensure_redraw, arg<Text>("projectId"),
                       arg<OptText>("projectName")),
      blocking_command(runtime, "project_reset_drama_workbench", reset_workbench, arg<Text>("projectId")),
      blocking_command(runtime, "project_list_workflow_project_types", project_types),
  };
}

}  // namespace mirevak::workflows
