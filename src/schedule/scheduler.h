#pragma once
// The scheduler: one task for the life of the process that ticks at once and
// then 30 seconds after the end of each tick. A tick settles every active
// run by its turn's stored state, claims the due tasks and starts their
// runs as agent turns, each in a conversation of its own. The tick lock
// keeps ticks and manual runs from overlapping.

#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include <asio/awaitable.hpp>

#include "base/async/async_mutex.h"
#include "base/error.h"
#include "schedule/scheduler_ports.h"
#include "store/scheduled_runs.h"
#include "store/scheduled_tasks.h"

namespace mirevak::schedule {

inline constexpr const char* kLogTarget = "mirevak_vorn_lib::scheduled_tasks";
inline constexpr const char* kConversationCreatedEvent = "scheduled-task-conversation-created";
inline constexpr std::chrono::seconds kTickInterval{30};

class Scheduler {
 public:
  explicit Scheduler(SchedulerPorts ports);

  // Ticks until `stop` is requested.
  asio::awaitable<void> run(std::stop_token stop);

  // One tick under the tick lock; answers its error, which is also logged.
  asio::awaitable<Status> tick();

  // Settles the active runs, queues a run of the task now and starts it
  // when the task has no other run in progress. Answers the new run; a run
  // that failed to start answers its error.
  asio::awaitable<Result<store::ScheduledTaskRunRecord>> run_now(std::string task_id);

 private:
  asio::awaitable<Status> tick_locked();
  // Ends the runs whose turns ended or took too long, then starts the next
  // queued run of every task that has an active run.
  asio::awaitable<Status> settle_runs(const store::Database& database);
  Status settle_run(const store::Database& database, const store::ScheduledTaskRunRecord& run);
  // Starts the task's oldest queued run while it has none in progress; a run
  // that cannot start is failed and the next one tried.
  asio::awaitable<Status> submit_next_run(const store::Database& database, const std::string& task_id);
  asio::awaitable<Status> start_run(const store::Database& database, const store::ScheduledTaskRecord& task,
                                    const store::ScheduledTaskRunRecord& run);
  asio::awaitable<Result<records::CodexSelectedModelConfig>> choose_model(const store::ScheduledTaskRecord& task);

  SchedulerPorts ports_;
  base::AsyncMutex tick_lock_;
};

// The agent's access for a task's permission mode: "full-auto" full access,
// "confirm" the workspace sandbox with approvals on request (which the
// non-interactive run declines), "safe" (and anything unknown) read-only.
records::AgentAccess access_for_permission_mode(std::string_view mode);

}  // namespace mirevak::schedule
