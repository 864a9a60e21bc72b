/*
 * Runs a supplement task from the page's request to the JSON record it gets back. Start and wait
 * share one path: a prepare step on the blocking pool fills a PreparedRun, then run_prepared makes
 * Node available and runs the wrapper script on the pool. Start validates and registers a new
 * task, while wait reads one already registered. After its run, wait also opens the project folder
 * to the page. A failure at any step ends the command with that error.
 */
#include "workflows/supplement_commands.h"
#include "base/cause.h"

#include <functional>

#include "base/text.h"
#include "projects/project_loading.h"
#include "projects/project_paths.h"
#include "workflows/skill_scripts.h"
#include "workflows/supplement_requests.h"
#include "workflows/supplement_runs.h"
#include "workflows/supplement_tasks.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;
using Ports = std::shared_ptr<const WorkflowCommandPorts>;
using records::SupplementTaskRecord;

namespace {

// What a start or a wait has settled before its script runs. The live-run
// count is held until the command ends, whatever its outcome.
struct PreparedRun {
  // Filled by the prepare step except for the Node program, which run_prepared sets once the
  // runtime is there.
  WrapperRun run;
  // Shared, so copying or moving a PreparedRun leaves the count at one per command; it drops when
  // the last holder goes.
  std::shared_ptr<ActiveSupplementRun> live;
  // The folder as looked up during preparation; none makes run_prepared install the runtime.
  std::optional<fs::path> node_dir;
};

// Start and wait must both take the root from here: the live-run key is built from its text, and
// the request checks expect the canonical folder.
Result<fs::path> canonical_project(const WorkflowCommandPorts& ports, const std::string& project_id) {
  const fs::path stored = MV_TRY(projects::load_project(ports.project->services, project_id));
  return projects::canonicalize_path(stored);
}

// The task's script, found only among the installed skills.
Result<fs::path> find_supplement_script(const WorkflowCommandPorts& ports, std::string_view workflow) {
  const std::string relative = MV_TRY(supplement_script_path(workflow));
  auto resources = ports.resource_dir();
  return find_skill_script(resources ? std::optional<fs::path>(*resources) : std::nullopt, relative,
                           script_missing_head(kSupplementScriptMissingText, relative));
}

// The order matters: all checks and the key come before registration, so a refused request or a
// missing sign-in leaves no task record behind.
Result<PreparedRun> prepare_start(const WorkflowCommandPorts& ports, const std::string& project_id,
                                  const records::StartSupplementTaskRequest& sent) {
  PreparedRun prepared;
  prepared.run.root = MV_TRY(canonical_project(ports, project_id));
  const fs::path& root = prepared.run.root;
  MV_TRY(validate_supplement_task_request(root, sent));
  // From here on only the reduced request is used, so the record never lists a video the model
  // can't take.
  const auto request = drop_unsupported_video_references(sent);
  prepared.run.api_key = MV_TRY(member_api_key(ports, false));
  // Counted before the record is written, so a registered task is already among the active job ids
  // when others can first read it. If a later step fails, dropping `prepared` takes the count
  // back.
  prepared.live = std::make_shared<ActiveSupplementRun>(root, request.jobId);
  prepared.run.state_file =
      MV_TRY(register_supplement_task(root, request, runner_instance_id(), ports.project->services.clock->now()));
  prepared.run.job_id = request.jobId;
  // Read back from disk, so the script is chosen by the stored workflow, just as prepare_wait does
  // it.
  const SupplementTaskRecord registered = MV_TRY(read_supplement_task_record(root, request.jobId));
  prepared.run.script = MV_TRY(find_supplement_script(ports, registered.workflow));
  prepared.run.mode = "start";
  prepared.node_dir = ports.node_bin_dir();
  return prepared;
}

// Registers nothing: the state file and its record must exist already, and the workflow comes from
// that record because the page sends only the job id.
Result<PreparedRun> prepare_wait(const WorkflowCommandPorts& ports, const std::string& project_id,
                                 const std::string& job_id) {
  PreparedRun prepared;
  prepared.run.root = MV_TRY(canonical_project(ports, project_id));
  const fs::path& root = prepared.run.root;
  prepared.run.api_key = MV_TRY(member_api_key(ports, false));
  prepared.live = std::make_shared<ActiveSupplementRun>(root, job_id);
  prepared.run.state_file = MV_TRY(supplement_state_file_path(root, job_id));
  prepared.run.job_id = job_id;
  const SupplementTaskRecord record = MV_TRY(read_supplement_task_record(root, job_id));
  prepared.run.script = MV_TRY(find_supplement_script(ports, record.workflow));
  prepared.run.mode = "wait";
  prepared.node_dir = ports.node_bin_dir();
  return prepared;
}

// Node first, then the script on the blocking pool.
asio::awaitable<Result<SupplementTaskRecord>> run_prepared(base::Runtime& runtime, Ports ports, PreparedRun prepared) {
  // `prepared` stays in this coroutine's frame across both waits, which keeps the run counted as
  // live while Node installs and the script runs.
  prepared.node_dir = co_await ready_node_dir(runtime, ports, prepared.node_dir);
  prepared.run.node_program = resolve_node_program(prepared.node_dir);
  const base::Clock* clock = ports->project->services.clock;
  // The step gets its own copy of the run but only borrows the clock, which `ports` keeps
  // reachable until the coroutine ends.
  std::function<Result<SupplementTaskRecord>()> step = [run = prepared.run, clock] {
    return run_workflow_wrapper(run, *clock);
  };
  co_return co_await runtime.spawn_blocking(std::move(step));
}

}  // namespace

// Three answers are told apart: the store could not be read, no key is stored, or a key is there.
// Trimming only decides whether the key is blank; the key itself is returned with its white space.
Result<std::string> member_api_key(const WorkflowCommandPorts& ports, bool allow_blank) {
  auto key = ports.stored_api_key();
  if (!key)
    return fail(
        AppError::message(base::with_cause(kReadSignInFailedText, key.error().display(), base::kFullWidthCauseMark)));
  if (!*key || (!allow_blank && base::trim_unicode(**key).empty()))
    return fail(AppError::message(std::string(kNoApiKeyText)));
  return std::move(**key);
}

asio::awaitable<std::optional<fs::path>> ready_node_dir(base::Runtime& runtime, Ports ports,
                                                        std::optional<fs::path> found) {
  // Without a folder even after the install, the answer is none and resolve_node_program falls
  // back to the bare name "node".
  if (found) co_return found;
  co_await ports->install_node();
  std::function<std::optional<fs::path>()> find_node = ports->node_bin_dir;
  co_return co_await runtime.spawn_blocking(std::move(find_node));
}

asio::awaitable<Result<Json>> start_supplement_task(base::Runtime& runtime, Ports ports, std::string project_id,
                                                    records::StartSupplementTaskRequest request) {
  // The closure owns its arguments, since it runs on a pool thread; the shared `ports` keeps the
  // reference given to prepare_start valid.
  std::function<Result<PreparedRun>()> prepare = [ports, project_id, request = std::move(request)] {
    return prepare_start(*ports, project_id, request);
  };
  auto prepared = co_await runtime.spawn_blocking(std::move(prepare));
  if (!prepared) co_return fail(std::move(prepared.error()));
  auto record = co_await run_prepared(runtime, ports, std::move(*prepared));
  if (!record) co_return fail(std::move(record.error()));
  co_return records::to_json(*record);
}

asio::awaitable<Result<Json>> wait_supplement_task(base::Runtime& runtime, Ports ports, std::string project_id,
                                                   std::string job_id) {
  std::function<Result<PreparedRun>()> prepare = [ports, project_id, job_id = std::move(job_id)] {
    return prepare_wait(*ports, project_id, job_id);
  };
  auto prepared = co_await runtime.spawn_blocking(std::move(prepare));
  if (!prepared) co_return fail(std::move(prepared.error()));
  auto record = co_await run_prepared(runtime, ports, std::move(*prepared));
  if (!record) co_return fail(std::move(record.error()));
  // The finished clip lies in the project: the page may load it.
  std::function<Result<fs::path>()> reload = [ports, project_id] {
    return projects::load_project(ports->project->services, project_id);
  };
  auto folder = co_await runtime.spawn_blocking(std::move(reload));
  if (!folder) co_return fail(std::move(folder.error()));
  // Reached for a record of whatever status, a failed one included, since only errors have
  // returned before this.
  ports->allow_asset_directory(*folder);
  co_return records::to_json(*record);
}

}  // namespace mirevak::workflows
