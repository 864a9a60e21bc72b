#pragma once
// Runs of scheduled tasks (table scheduled_task_runs): queued when a task
// falls due or is run at once, claimed and started one at a time per task,
// finished with the status the scheduler gives. Which run to start and when
// one has taken too long is the scheduler's decision; this file stores what
// it is told and guards the transitions.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/record.h"
#include "store/connection.h"
#include "store/conversation_record.h"
#include "store/database.h"

namespace mirevak::store {

struct ScheduledTaskRunRecord {
  std::string id;
  std::string scheduledTaskId;
  std::optional<std::string> conversationId;  // the run's own conversation, set once
  std::string scheduledFor;                   // the occurrence the run stands for
  std::string status;                         // "queued", "claimed", "running", then the final status given
  std::optional<std::string> codexTaskId;
  std::optional<std::string> startedAt;
  std::optional<std::string> finishedAt;
  std::optional<std::string> errorMessage;
  std::string createdAt;
  std::string updatedAt;

  bool operator==(const ScheduledTaskRunRecord&) const = default;
};

inline constexpr std::string_view kScheduledRunColumns =
    "id, scheduled_task_id, conversation_id, scheduled_for, status, codex_task_id, started_at, finished_at,"
    " error_message, created_at, updated_at";

// At most this many due tasks are claimed per call; the rest wait for the next.
inline constexpr int kDueClaimLimit = 20;

ScheduledTaskRunRecord map_scheduled_run_row(Row& row);

// Queues one run for each enabled task whose next_run_at is at or before
// `now` (text comparison), earliest first, and moves the task's next run to
// the value the scheduler computed for it (none, also for a task missing from
// the map). Each task is moved by compare-and-set on its next_run_at, so one
// occurrence gives at most one run even when claims overlap. All or nothing.
Result<std::vector<ScheduledTaskRunRecord>> claim_due_scheduled_tasks(
    const Database& database, std::string_view now, const std::map<std::string, std::optional<std::string>>& next_runs);

// A run asked for at once; the task row is not touched.
Result<ScheduledTaskRunRecord> insert_queued_run(const Database& database, std::string_view task_id,
                                                 std::string_view scheduled_for);

// The task's oldest queued run, now "claimed"; nothing while one of its runs
// is claimed or running, or when none is queued.
Result<std::optional<ScheduledTaskRunRecord>> claim_next_scheduled_run(const Database& database,
                                                                       std::string_view task_id);

// Unguarded status writes; the run id is used as given.
Status mark_scheduled_run_running(const Database& database, std::string_view run_id, std::string_view codex_task_id);
Status finish_scheduled_run(const Database& database, std::string_view run_id, std::string_view status,
                            const std::optional<std::string>& error_message);

// Queued, claimed and running runs, oldest first.
Result<std::vector<ScheduledTaskRunRecord>> list_active_scheduled_runs(const Database& database);

// A task's runs, latest occurrence first; the limit is kept within 1..200.
Result<std::vector<ScheduledTaskRunRecord>> list_scheduled_runs(const Database& database, std::string_view task_id,
                                                                std::uint32_t limit);

// Removes a run that is still queued at the moment of the delete.
Result<bool> delete_queued_run(const Database& database, std::string_view run_id);

// Creates the run's own conversation in the project ("定时任务：" and the task
// name) and links it, once. A run that is missing or already linked keeps
// its link and the conversation just created stays behind.
Result<ConversationRecord> attach_scheduled_run_conversation(const Database& database, std::string_view run_id,
                                                             std::string_view project_id, std::string_view task_name);

// Deletes the conversation of an ended run; the run itself stays.
Result<bool> delete_scheduled_run_conversation(const Database& database, std::string_view run_id);

Result<std::optional<ScheduledTaskRunRecord>> get_scheduled_run(const Database& database, std::string_view run_id);
// On the caller's connection or transaction; the id is used as given.
Result<std::optional<ScheduledTaskRunRecord>> fetch_scheduled_run(Connection& connection, std::string_view run_id);

}  // namespace mirevak::store

namespace mirevak::records {

template <>
struct RecordInfo<store::ScheduledTaskRunRecord> {
  using T = store::ScheduledTaskRunRecord;
  static constexpr std::string_view name = "ScheduledTaskRunRecord";
  static constexpr auto fields = std::tuple{
      required("id", &T::id),
      required("scheduledTaskId", &T::scheduledTaskId),
      optional("conversationId", &T::conversationId),
      required("scheduledFor", &T::scheduledFor),
      required("status", &T::status),
      optional("codexTaskId", &T::codexTaskId),
      optional("startedAt", &T::startedAt),
      optional("finishedAt", &T::finishedAt),
      optional("errorMessage", &T::errorMessage),
      required("createdAt", &T::createdAt),
      required("updatedAt", &T::updatedAt),
  };
};

}  // namespace mirevak::records
