#include "app/commands/pending_command_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/binding.h"
#include "records/scheduled_task_inputs.h"
#include "records/supplement_task.h"

namespace mirevak::app {

namespace {

using commands::arg;
using commands::pending_command;
constexpr commands::RunsOn main_thread = commands::RunsOn::MainThread;
constexpr commands::RunsOn task = commands::RunsOn::Task;

// Argument kinds as the page sends them. Optional ones read an absent key
// and null alike as none.
using Text = std::string;
using OptText = std::optional<std::string>;
using OptBool = std::optional<bool>;
using OptCount = std::optional<std::uint32_t>;  // limits and page numbers

using records::ScheduledTaskCreateInput;
using records::ScheduledTaskUpdateInput;
using records::StartSupplementTaskRequest;

}  // namespace

commands::CommandTable pending_command_table() {
  return {
      // ---- projects ----
      pending_command(task, "project_start_supplement_task", arg<Text>("projectId"),
                      arg<StartSupplementTaskRequest>("request")),
      pending_command(task, "project_wait_supplement_task", arg<Text>("projectId"), arg<Text>("jobId")),

      // ---- scheduled tasks ----
      pending_command(task, "scheduled_task_create", arg<ScheduledTaskCreateInput>("input")),
      pending_command(task, "scheduled_task_delete", arg<Text>("taskId")),
      pending_command(task, "scheduled_task_list"),
      pending_command(task, "scheduled_task_list_runs", arg<Text>("taskId"), arg<OptCount>("limit")),
      pending_command(task, "scheduled_task_run_delete_conversation", arg<Text>("runId")),
      pending_command(task, "scheduled_task_run_delete_queued", arg<Text>("runId")),
      pending_command(task, "scheduled_task_run_now", arg<Text>("taskId")),
      pending_command(task, "scheduled_task_update", arg<ScheduledTaskUpdateInput>("input")),

      // ---- window recording ----
      pending_command(main_thread, "recording_open_folder"),
      pending_command(main_thread, "recording_start"),
      pending_command(main_thread, "recording_status"),
      pending_command(main_thread, "recording_stop"),
  };
}

}  // namespace mirevak::app
