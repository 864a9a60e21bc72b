#pragma once
// Supplement-shot runs: the wrapper script of the drama or redraw skill
// submits a registered task ("start") or follows it to its end ("wait"),
// keeping the task's state file up to date. This process counts the runs it
// carries out, so recovery never takes back a task whose script is running.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "records/supplement_task.h"

namespace mirevak::workflows {

// Counts one live run of a task of a project (its canonical folder) while
// it exists.
class ActiveSupplementRun {
 public:
  ActiveSupplementRun(const std::filesystem::path& root, std::string_view job_id);
  ~ActiveSupplementRun();
  ActiveSupplementRun(const ActiveSupplementRun&) = delete;
  ActiveSupplementRun& operator=(const ActiveSupplementRun&) = delete;

 private:
  std::string key_;
};

// The job ids of the project with at least one live run in this process.
std::vector<std::string> active_supplement_job_ids(const std::filesystem::path& root);

// "runner-<pid>-<nanoseconds since the epoch at first use>", the same for
// every task this process registers.
const std::string& runner_instance_id();

// Registers the checked request as a new "submitting" task: the path of its
// state file. Refuses a job id already registered and an output that an
// unfinished task is producing; the file appears whole or not at all.
Result<std::filesystem::path> register_supplement_task(const std::filesystem::path& root,
                                                       const records::StartSupplementTaskRequest& request,
                                                       std::string_view runner_id, base::TimePoint now);

// "agent-skills/<skill>/scripts/generate-supplement-shot.mjs" for "drama"
// or "redraw"; another workflow is refused.
Result<std::string> supplement_script_path(std::string_view workflow);

struct WrapperRun {
  std::filesystem::path root;  // canonical project folder
  std::filesystem::path script;
  std::filesystem::path state_file;  // the record, for the script
  std::string job_id;                // the record, for this program
  std::string mode;                  // "start" or "wait"
  std::string api_key;
  std::filesystem::path node_program;
};

// Runs the script to its end (blocking) and answers the task's record: the
// one it prints, else the state file's after a clean exit. A failed start
// of a task never submitted marks it failed and answers it; other failures
// answer the script's message.
Result<records::SupplementTaskRecord> run_workflow_wrapper(const WrapperRun& run, const base::Clock& clock);

}  // namespace mirevak::workflows
