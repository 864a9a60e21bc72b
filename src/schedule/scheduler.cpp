/*
 * Runs scheduled tasks as turns. Each tick first settles the runs that are still active, then
 * claims the due tasks and submits their runs; run_now does the same for one task on request.
 * Progress is kept in the store, where a run goes from queued through claimed and running to its
 * end, so a later tick can go on from what an earlier one left. Ticks and run_now take the same
 * lock and so never work on the runs at the same time.
 */
#include "schedule/scheduler.h"
#include "base/cause.h"

#include <set>
#include <vector>

#include "base/log.h"
#include "base/text.h"
#include "schedule/model_choice.h"
#include "schedule/next_run.h"
#include "schedule/run_settlement.h"
#include "schedule/schedule_refusals.h"
#include "store/task_states.h"

namespace mirevak::schedule {

namespace {

std::shared_ptr<spdlog::logger> scheduler_log() { return base::named_logger(kLogTarget); }

constexpr std::string_view kRunFailed = "failed";

}  // namespace

// An unknown mode gets read-only access, so a misspelt one never widens what a task may do.
records::AgentAccess access_for_permission_mode(std::string_view mode) {
  if (mode == "full-auto") return records::AgentAccess::FullAccess;
  if (mode == "confirm") return records::AgentAccess::WorkspaceWrite;
  return records::AgentAccess::ReadOnly;
}

Scheduler::Scheduler(SchedulerPorts ports) : ports_(std::move(ports)) {}

asio::awaitable<void> Scheduler::run(std::stop_token stop) {
  // The pause starts after the tick has ended, so a slow tick delays the next one instead of
  // overlapping it. A failed tick does not end the loop. A stop request during a tick takes effect
  // only once that tick is done.
  while (!stop.stop_requested()) {
    // The tick logs its own failure.
    const Status ticked = co_await tick();
    (void)ticked;
    const base::SleepResult slept = co_await ports_.sleeper->sleep(kTickInterval, stop);
    if (slept == base::SleepResult::Cancelled) break;
  }
}

asio::awaitable<Status> Scheduler::tick() {
  auto guard = co_await tick_lock_.lock();
  auto done = co_await tick_locked();
  guard.unlock();
  if (!done) scheduler_log()->warn("scheduled task tick failed: {}", done.error().display());
  co_return done;
}

// Must be called with tick_lock_ held.
asio::awaitable<Status> Scheduler::tick_locked() {
  const auto database = MV_CO_TRY(ports_.database());
  auto settled = co_await settle_runs(database);
  if (!settled) co_return settled;

  // One instant serves as both value and text, so next_runs covers tasks judged due at the same
  // moment that is passed to the claim.
  const base::TimePoint now = ports_.clock->now();
  const std::string now_text = base::format_utc_timestamp(now);
  const auto tasks = MV_CO_TRY(store::list_scheduled_tasks(database));
  const auto next_runs = next_runs_by_task(tasks, now_text, now);
  const auto claimed = MV_CO_TRY(store::claim_due_scheduled_tasks(database, now_text, next_runs));
  // A run left queued by an error here is started by the next tick's
  // settlement, since its task then has an active run.
  for (const auto& run : claimed) {
    auto submitted = co_await submit_next_run(database, run.scheduledTaskId);
    if (!submitted) co_return submitted;
  }
  co_return Status{};
}

// Works in two passes: every active run is brought up to date before anything is submitted, so
// that submissions start from the settled state.
asio::awaitable<Status> Scheduler::settle_runs(const store::Database& database) {
  const auto runs = MV_CO_TRY(store::list_active_scheduled_runs(database));
  std::vector<std::string> task_ids;
  std::set<std::string, std::less<>> seen;
  for (const auto& run : runs) {
    auto task = MV_CO_TRY(store::get_scheduled_task(database, run.scheduledTaskId));
    if (!task) {
      // Without its task the run cannot be submitted, so it is ended as failed and the others go
      // on.
      MV_CO_TRY(store::finish_scheduled_run(database, run.id, kRunFailed, std::string(kTaskMissingMessage)));
      continue;
    }
    // A task with several active runs is entered once. The vector keeps the order of the runs,
    // which the sorted set would lose.
    if (seen.insert(task->id).second) task_ids.push_back(task->id);
    MV_CO_TRY(settle_run(database, run));
  }
  for (const auto& task_id : task_ids) {
    auto submitted = co_await submit_next_run(database, task_id);
    if (!submitted) co_return submitted;
  }
  co_return Status{};
}

Status Scheduler::settle_run(const store::Database& database, const store::ScheduledTaskRunRecord& run) {
  std::optional<store::TaskStateRecord> turn;
  if (run.codexTaskId) turn = MV_TRY(store::get_task_state(database, *run.codexTaskId));
  if (turn) {
    // The run's record may lag behind its turn; this brings it into line.
    if (turn->status == "running" && run.status == "queued")
      MV_TRY(store::mark_scheduled_run_running(database, run.id, turn->task_id));
    if (auto end = run_end_for_turn(turn->status))
      return store::finish_scheduled_run(database, run.id, end->status, end->errorMessage);
  }
  // Reached when the turn is still going on, or when no turn is known for the run.
  if (!run_is_stale(run, ports_.clock->now())) return {};
  // The turn is cancelled first, so that it does not go on for a run already recorded as failed.
  if (run.conversationId) ports_.turns->cancel_conversation_turn(*run.conversationId);
  return store::finish_scheduled_run(database, run.id, kRunFailed, std::string(kStaleRunMessage));
}

// Tries the task's queued runs until one starts or none can be claimed. A run that fails to start
// is ended with its error and the next one is tried, yet the caller still gets success; an error
// comes back only when the store fails or the task is gone.
asio::awaitable<Status> Scheduler::submit_next_run(const store::Database& database, const std::string& task_id) {
  for (;;) {
    auto run = MV_CO_TRY(store::claim_next_scheduled_run(database, task_id));
    if (!run) co_return Status{};
    // A task deleted meanwhile: the claimed run is settled by the next tick.
    auto task = MV_CO_TRY(store::get_scheduled_task(database, run->scheduledTaskId));
    if (!task) co_return fail(AppError::message(std::string(kTaskMissingMessage)));
    auto started = co_await start_run(database, *task, *run);
    if (started) co_return Status{};
    const std::string error = started.error().display();
    scheduler_log()->warn("scheduled task run submission failed taskId={} runId={} error={}", task->id, run->id, error);
    MV_CO_TRY(store::finish_scheduled_run(database, run->id, kRunFailed, error));
  }
}

asio::awaitable<Result<records::CodexSelectedModelConfig>> Scheduler::choose_model(
    const store::ScheduledTaskRecord& task) {
  auto models = co_await ports_.gateway_models();
  if (!models) co_return fail(AppError::message(base::with_cause(kReadModelsFailedText, models.error().display())));
  // A model chosen for the task must be in the list, or the run fails; the composer's model is
  // only a preference and may be replaced. A blank id counts as no choice.
  if (task.modelId && !base::trim_unicode(*task.modelId).empty())
    co_return resolve_scheduled_task_model(*models, task.modelId, false);
  co_return resolve_scheduled_task_model(*models, ports_.composer_model_id(), true);
}

asio::awaitable<Status> Scheduler::start_run(const store::Database& database, const store::ScheduledTaskRecord& task,
                                             const store::ScheduledTaskRunRecord& run) {
  // The model is chosen before the conversation is attached, so a gateway failure leaves no empty
  // conversation behind.
  auto config = co_await choose_model(task);
  if (!config) co_return fail(std::move(config.error()));
  const auto conversation =
      MV_CO_TRY(store::attach_scheduled_run_conversation(database, run.id, task.projectId, task.name));

  Json payload = Json::object();
  payload["projectId"] = task.projectId;
  payload["conversationId"] = conversation.id;
  // The event only informs the page, so a failure to send it is logged and the run goes on.
  if (auto sent = ports_.emit(kConversationCreatedEvent, payload); !sent) {
    scheduler_log()->warn("failed to emit scheduled task conversation created event taskId={} runId={} error={}",
                          task.id, run.id, sent.error().display());
  }
  scheduler_log()->info("scheduled task run starting taskId={} runId={} conversationId={} modelId={}", task.id, run.id,
                        conversation.id, task.modelId.value_or(""));

  records::CodexTurnSubmitInput input;
  input.conversationId = conversation.id;
  input.cwd = task.projectPath;
  input.content = task.prompt;
  input.model = config->modelName;
  // This moves from config, so modelName has to be copied before it.
  input.modelConfig = std::move(*config);
  input.workflowSkillPath = task.workflowSkillPath;
  // Built from the run's id alone, so submitting the same run again would carry the same request
  // id.
  input.clientRequestId = "schedule-" + run.id;

  auto outcome = co_await ports_.turns->submit_turn(std::move(input), access_for_permission_mode(task.permissionMode));
  if (!outcome) co_return fail(std::move(outcome.error()));
  // Only an accepted turn counts as started. Every other outcome is returned as an error, which
  // submit_next_run stores as the run's failure.
  if (outcome->disposition == store::kDispositionAccepted)
    co_return store::mark_scheduled_run_running(database, run.id, outcome->task.task_id);
  if (outcome->disposition == store::kDispositionQueued)
    co_return fail(AppError::message(std::string(kSessionNotStartedText)));
  co_return fail(AppError::message(std::string(kSubmitStateInvalidText)));
}

asio::awaitable<Result<store::ScheduledTaskRunRecord>> Scheduler::run_now(std::string task_id) {
  // Held until the coroutine ends, so no tick can come between queueing the run and reading it
  // back.
  auto guard = co_await tick_lock_.lock();
  const auto database = MV_CO_TRY(ports_.database());
  // Closes runs of this task that have ended or gone stale before a new one is queued behind them.
  auto settled = co_await settle_runs(database);
  if (!settled) co_return fail(std::move(settled.error()));
  auto task = MV_CO_TRY(store::get_scheduled_task(database, task_id));
  if (!task) co_return fail(AppError::message(std::string(kTaskMissingMessage)));
  const auto queued =
      MV_CO_TRY(store::insert_queued_run(database, task->id, base::format_utc_timestamp(ports_.clock->now())));
  scheduler_log()->info("scheduled task run requested taskId={} runId={}", task->id, queued.id);
  auto submitted = co_await submit_next_run(database, task->id);
  if (!submitted) co_return fail(std::move(submitted.error()));

  // submit_next_run takes whichever run of the task can be claimed next and hides failed starts,
  // so the outcome of this run is known only by reading it again. It may still be queued, which is
  // returned as a success.
  auto run = MV_CO_TRY(store::get_scheduled_run(database, queued.id));
  if (!run) co_return fail(AppError::message(std::string(kRunMissingText)));
  if (run->status == kRunFailed) {
    std::string message = run->errorMessage.value_or(std::string(kRunStartFailedText));
    scheduler_log()->warn("scheduled task run failed to start taskId={} runId={} error={}", task->id, run->id, message);
    co_return fail(AppError::message(std::move(message)));
  }
  co_return std::move(*run);
}

}  // namespace mirevak::schedule
