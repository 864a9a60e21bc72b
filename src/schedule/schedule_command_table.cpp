/*
 * Binds the name of each scheduled-task command to its handler and its named arguments. The
 * commands that only need the store are wrapped by with_database and registered as blocking
 * commands, while running a task at once awaits the scheduler and is therefore registered as a
 * task command.
 */
#include "schedule/schedule_command_table.h"

#include <cstdint>
#include <optional>
#include <string>

#include "commands/binding.h"
#include "schedule/schedule_commands.h"
#include "schedule/scheduler.h"

namespace mirevak::schedule {

namespace {

// Holding the shared pointer by value keeps the scheduler alive in the coroutine's frame until
// run_now has finished, even if its owner drops it meanwhile. A call made before the scheduler
// exists gets an error instead of using a null pointer.
asio::awaitable<Result<store::ScheduledTaskRunRecord>> scheduled_task_run_now(std::shared_ptr<Scheduler> scheduler,
                                                                              std::string task_id) {
  if (!scheduler) co_return fail(AppError::message("the scheduler is not started"));
  co_return co_await scheduler->run_now(std::move(task_id));
}

}  // namespace

using commands::arg;
using commands::blocking_command;
using store::with_database;
using Text = std::string;
using OptCount = std::optional<std::uint32_t>;

// The lambda for scheduled_task_run_now copies the `scheduler` callback, so the table does not
// depend on the lifetime of the caller's function object.
commands::CommandTable schedule_command_table(base::Runtime& runtime, const store::DatabaseSource& db,
                                              const std::function<std::shared_ptr<Scheduler>()>& scheduler) {
  return {
      blocking_command(runtime, "scheduled_task_create", with_database(db, scheduled_task_create),
                       arg<records::ScheduledTaskCreateInput>("input")),
      blocking_command(runtime, "scheduled_task_delete", with_database(db, scheduled_task_delete), arg<Text>("taskId")),
      blocking_command(runtime, "scheduled_task_list", with_database(db, scheduled_task_list)),
      blocking_command(runtime, "scheduled_task_list_runs", with_database(db, scheduled_task_list_runs),
                       arg<Text>("taskId"), arg<OptCount>("limit")),
      blocking_command(runtime, "scheduled_task_run_delete_conversation",
                       with_database(db, scheduled_task_run_delete_conversation), arg<Text>("runId")),
      blocking_command(runtime, "scheduled_task_run_delete_queued", with_database(db, scheduled_task_run_delete_queued),
                       arg<Text>("runId")),
      commands::task_command(
          "scheduled_task_run_now",
          [scheduler](const commands::Call&, Text task_id) {
            return scheduled_task_run_now(scheduler(), std::move(task_id));
          },
          arg<Text>("taskId")),
      blocking_command(runtime, "scheduled_task_update", with_database(db, scheduled_task_update),
                       arg<records::ScheduledTaskUpdateInput>("input")),
  };
}

}  // namespace mirevak::schedule
