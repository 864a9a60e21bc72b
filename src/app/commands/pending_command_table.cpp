#include "app/commands/pending_command_table.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "commands/binding.h"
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

using records::StartSupplementTaskRequest;

}  // namespace

commands::CommandTable pending_command_table() {
  return {
      // ---- projects ----
      pending_command(task, "project_start_supplement_task", arg<Text>("projectId"),
                      arg<StartSupplementTaskRequest>("request")),
      pending_command(task, "project_wait_supplement_task", arg<Text>("projectId"), arg<Text>("jobId")),


  };
}

}  // namespace mirevak::app
