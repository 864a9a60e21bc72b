#include "app/commands/pending_command_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/binding.h"
#include "records/scheduled_task_inputs.h"
#include "records/supplement_task.h"
#include "records/turn_inputs.h"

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

using records::CodexChatAttachment;
using records::CodexSelectedModelConfig;
using records::CodexSkillReference;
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

      // ---- agent ----
      pending_command(task, "codex_cancel_active"),
      pending_command(task, "codex_chat_once", arg<OptText>("conversationId"), arg<Text>("cwd"), arg<Text>("prompt"),
                      arg<std::optional<std::vector<CodexChatAttachment>>>("attachments"), arg<OptText>("model"),
                      arg<OptText>("workflowSkillPath"),
                      arg<std::optional<std::vector<CodexSkillReference>>>("selectedSkills"),
                      arg<std::optional<CodexSelectedModelConfig>>("modelConfig")),
      pending_command(task, "codex_conversation_recover", arg<Text>("conversationId"), arg<Text>("cwd")),
      pending_command(task, "codex_list_skills", arg<OptText>("cwd")),
      pending_command(task, "codex_read_skill_canvas_navigation", arg<Text>("workflowSkillPath")),
      pending_command(main_thread, "codex_set_ui_language", arg<Text>("language")),

      // ---- window recording ----
      pending_command(main_thread, "recording_open_folder"),
      pending_command(main_thread, "recording_start"),
      pending_command(main_thread, "recording_status"),
      pending_command(main_thread, "recording_stop"),
  };
}

}  // namespace mirevak::app
