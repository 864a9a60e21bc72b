/*
 * Registers supplement tasks on disk, runs their wrapper script and tracks which runs are live in
 * this process. Registration writes the state file that the script is then given, and
 * run_workflow_wrapper turns the script's answer into a task record or an error. A start that
 * fails before the service gave a task number is written back as failed. Live runs sit in one
 * process-wide table behind a mutex, entered and left by ActiveSupplementRun objects and read by
 * active_supplement_job_ids.
 */
#include "workflows/supplement_runs.h"
#include "base/cause.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <system_error>

#include "base/files_within.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/text.h"
#include "projects/project_paths.h"
#include "workflows/skill_scripts.h"
#include "workflows/supplement_tasks.h"
#include "workflows/workflow_refusals.h"

namespace mirevak::workflows {

namespace fs = std::filesystem;
using records::SupplementTaskRecord;

namespace {

// `counts` may be touched only with `mutex` held. It maps a root and job id to the number of runs
// alive, and holds no zero entries.
struct LiveRuns {
  std::mutex mutex;
  std::map<std::string, std::size_t> counts;
};

LiveRuns& live_runs() {
  // Allocated once and never deleted, so a run that ends during process shutdown still finds the
  // table.
  static LiveRuns* runs = new LiveRuns();
  return *runs;
}

// A path can't contain a null character, so it ends the root unambiguously: the prefix for "/p/a"
// doesn't match keys of "/p/ab" or "/p/a/b".
std::string run_key_prefix(const fs::path& root) { return projects::path_text(root) + std::string(1, '\0'); }

// A failed start of a task the service never accepted (no task number yet)
// marks the task failed and answers it; every other failure is the message.
Result<SupplementTaskRecord> record_supplement_run_failure(const WrapperRun& run, std::string text,
                                                           const base::Clock& clock) {
  // A failed wait says nothing about the remote task, so its record is left alone.
  if (run.mode != "start") return fail(AppError::message(std::move(text)));
  // Read again here because the script may have updated the state file while it ran.
  auto record = read_supplement_task_record(run.root, run.job_id);
  if (!record) return fail(AppError::message(std::move(text)));
  const bool in_flight =
      record->status == records::kSupplementStatusSubmitting || record->status == records::kSupplementStatusRunning;
  // Both conditions protect a task that may still finish: one already settled keeps its status,
  // and one with a task number was accepted and can be waited for later.
  if (!in_flight || !base::is_blank(record->taskNo)) return fail(AppError::message(std::move(text)));
  record->status = std::string(records::kSupplementStatusFailed);
  record->error = std::move(text);
  record->failureCode = "submission_failed";
  const std::string now = base::format_rfc3339_local(clock.now());
  record->updatedAt = now;
  record->completedAt = now;
  MV_TRY(write_supplement_task_record(run.root, run.job_id, *record));
  // The caller gets a record with status failed, not an error, so the command itself succeeds and
  // the page sees the task's new state.
  return std::move(*record);
}

// The script's own failure text: the "error" member of a JSON answer, else
// what it wrote to standard error, else its output.
std::string failure_message(const std::string& out, const std::string& err) {
  // Both texts arrive trimmed from run_workflow_wrapper. An "error" that is blank or not a string
  // falls through to standard error, then to the output.
  if (auto parsed = json::parse(out); parsed && parsed->is_object()) {
    auto member = parsed->find("error");
    if (member != parsed->end() && member->is_string()) {
      std::string text(base::trim_unicode(member->get_ref<const std::string&>()));
      if (!text.empty()) return text;
    }
  }
  if (!err.empty()) return err;
  if (!out.empty()) return out;
  return std::string(kScriptSilentText);
}

}  // namespace

// Counts instead of setting a flag, since a start and a wait may follow the same job at once.
ActiveSupplementRun::ActiveSupplementRun(const fs::path& root, std::string_view job_id)
    : key_(run_key_prefix(root) + std::string(job_id)) {
  auto& runs = live_runs();
  std::lock_guard lock(runs.mutex);
  ++runs.counts[key_];
}

ActiveSupplementRun::~ActiveSupplementRun() {
  auto& runs = live_runs();
  std::lock_guard lock(runs.mutex);
  auto it = runs.counts.find(key_);
  // With two runs on one job the first to end takes 2 to 1 and the job stays listed; the second
  // takes 1 to 0 and removes it.
  if (it != runs.counts.end() && --it->second == 0) runs.counts.erase(it);
}

std::vector<std::string> active_supplement_job_ids(const fs::path& root) {
  const std::string prefix = run_key_prefix(root);
  auto& runs = live_runs();
  std::lock_guard lock(runs.mutex);
  std::vector<std::string> ids;
  // Cutting off the prefix leaves the bare job id.
  for (const auto& [key, count] : runs.counts)
    if (count > 0 && key.starts_with(prefix)) ids.push_back(key.substr(prefix.size()));
  return ids;
}

const std::string& runner_instance_id() {
  // Built on first use and the same for the life of the process. The start time is added because a
  // process id can be used again later.
  static const std::string id = [] {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count();
    return "runner-" + std::to_string(::getpid()) + "-" + std::to_string(nanos < 0 ? 0 : nanos);
  }();
  return id;
}

// Refuses a job id that has a state file and an output path another unfinished task holds, then
// creates the record. The returned path is what the script gets as its state file.
Result<fs::path> register_supplement_task(const fs::path& root, const records::StartSupplementTaskRequest& request,
                                          std::string_view runner_id, base::TimePoint now) {
  const std::string relative = MV_TRY(supplement_state_file_text(request.jobId));
  if (MV_TRY(base::entry_status_within(root, relative)))
    return fail(AppError::message(std::string(kTaskRegisteredText)));
  for (const SupplementTaskRecord& other : MV_TRY(read_supplement_task_records(root))) {
    if (other.outputPath != request.outputPath) continue;
    // Any status other than success or failed holds the output, including one this code doesn't
    // know.
    if (other.status != records::kSupplementStatusSuccess && other.status != records::kSupplementStatusFailed)
      return fail(AppError::message(std::string(kOutputBusyText)));
  }
  // One stamp serves the new record and its first heartbeat, so the two agree.
  const std::string stamp = base::format_rfc3339_local(now);
  SupplementTaskRecord record = records::new_supplement_task_record(request, stamp);
  record.heartbeatAt = stamp;
  record.runnerInstanceId = std::string(runner_id);
  auto folder = base::make_folder_within(root, fs::path(relative).parent_path().string());
  if (!folder) return fail(AppError::message(base::with_cause(kTaskFolderFailedText, failure_reason(folder.error()))));
  // The record appears whole or not at all, and never over another.
  const std::string name = request.jobId + ".json";
  const fs::path file = folder->path / name;
  // Creating by folder descriptor, and only if the name is free, settles a race: when two
  // registrations both pass the check above, one gets the file and the other the refusal below.
  auto created = base::create_new_file_at(folder->fd.get(), name, file, records::to_pretty(record), 0644);
  if (!created) return fail(AppError::message(base::with_cause(kWriteTaskFailedText, failure_reason(created.error()))));
  if (!*created)
    return fail(AppError::message(
        base::with_cause(kRegisterTaskFailedText, std::error_code(EEXIST, std::generic_category()).message())));
  return file;
}

// "drama" gives "agent-skills/drama-gen/scripts/generate-supplement-shot.mjs"; the result is
// relative to the resource folder.
Result<std::string> supplement_script_path(std::string_view workflow) {
  std::string_view skill;
  if (workflow == "drama") {
    skill = "drama-gen";
  } else if (workflow == "redraw") {
    skill = "redraw";
  } else {
    return fail(AppError::message(base::with_cause(kTaskWorkflowText, workflow, base::kFullWidthCauseMark)));
  }
  return "agent-skills/" + std::string(skill) + "/scripts/generate-supplement-shot.mjs";
}

// Answers are tried in order: an interrupted run, a script that could not run, a printed record,
// the stored record after exit code 0, and last the failure text.
Result<SupplementTaskRecord> run_workflow_wrapper(const WrapperRun& run, const base::Clock& clock) {
  // The key goes through the environment, because command-line arguments show up in process
  // listings.
  auto child = node_script_run(
      run.node_program, projects::simplify_windows_path(run.script),
      {"--project-root", run.root.string(), "--state-file", run.state_file.string(), "--mode", run.mode}, run.root,
      {{"MIREVAK_API_KEY", run.api_key}});
  auto output = platform::run_to_end(child);
  // The task goes on remotely; the state file stays as it was, so the next
  // start recovers it instead of finding it failed.
  if (output && output->ended_by_exit) return fail(AppError::message(std::string(kResumedNextStartText)));
  if (!output) {
    return record_supplement_run_failure(run, base::with_cause(kRunScriptFailedText, failure_reason(output.error())),
                                         clock);
  }
  const std::string out = trimmed_output(output->out);
  // A printed record wins whatever the exit code, so a script can report a failed task and still
  // exit with an error.
  if (auto printed = records::from_text<SupplementTaskRecord>(out)) return std::move(*printed);
  const std::string err = trimmed_output(output->err);
  // A child ended by a signal has no exit code, and an empty optional never equals 0, so it takes
  // the failure path.
  if (output->exit_code == 0) {
    auto stored = read_supplement_task_record(run.root, run.job_id);
    if (stored) return std::move(*stored);
    return fail(AppError::message(std::string(kScriptNoStatusText) + ": status=" + exit_code_text(*output) +
                                  "\nstdout:\n" + out + "\nstderr:\n" + err));
  }
  return record_supplement_run_failure(run, failure_message(out, err), clock);
}

}  // namespace mirevak::workflows
