#pragma once
// The state of each agent turn: one row of conversation_tasks per task id.
//
// The store only guards two rules on a row: last_event_seq never goes back
// (every write keeps the larger value) and created_at is set once. What the
// statuses mean and in which order they follow each other is the turn
// supervisor's business.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/record.h"
#include "store/connection.h"
#include "store/database.h"

namespace mirevak::store {

struct TaskStateRecord {
  std::string task_id;
  std::string conversation_id;
  std::string status;
  std::int64_t last_event_seq = 0;
  std::optional<std::string> thread_id;
  std::optional<std::string> turn_id;
  std::optional<std::string> parent_task_id;
  std::string created_at;
  std::string updated_at;

  bool operator==(const TaskStateRecord&) const = default;
};

// Task ids of supervised agent turns: this prefix and the client request id.
inline constexpr std::string_view kCodexTaskPrefix = "codex-turn-";

// The columns every task query selects, in the order map_task_state_row reads.
inline constexpr std::string_view kTaskColumns =
    "task_id, conversation_id, status, last_event_seq, thread_id, turn_id, parent_task_id, created_at, updated_at";

TaskStateRecord map_task_state_row(Row& row);

// Inserts the task or updates it in place: every column takes the new value
// (absent optional texts clear the stored ones) except created_at, which
// stays, and last_event_seq, which keeps the larger of the two.
Result<TaskStateRecord> upsert_task_state(const Database& database, std::string_view conversation_id,
                                          std::string_view task_id, std::string_view status,
                                          std::int64_t last_event_seq, const std::optional<std::string>& thread_id,
                                          const std::optional<std::string>& turn_id,
                                          const std::optional<std::string>& parent_task_id);

Result<std::optional<TaskStateRecord>> get_task_state(const Database& database, std::string_view task_id);

// The conversation's newest task: by created_at, then updated_at.
Result<std::optional<TaskStateRecord>> get_latest_task_state(const Database& database,
                                                             std::string_view conversation_id);

// Turns that were cut off when the application stopped: supervised tasks in
// "starting", "running" or "finalizing", and "queued" ones whose pending
// message has already left the queue (claimed, but never started). Oldest
// first.
Result<std::vector<TaskStateRecord>> list_unfinished_codex_tasks(const Database& database);

// On the caller's connection or transaction; the id is used as given.
Result<std::optional<TaskStateRecord>> fetch_task_state(Connection& connection, std::string_view task_id);

// The task, which must exist and belong to the conversation (both ids used
// as given): InvalidInput "Codex 任务不存在" or "Codex 任务不属于指定会话".
Result<TaskStateRecord> fetch_conversation_task(Connection& connection, std::string_view task_id,
                                                std::string_view conversation_id);

}  // namespace mirevak::store

namespace mirevak::records {

template <>
struct RecordInfo<store::TaskStateRecord> {
  using T = store::TaskStateRecord;
  static constexpr std::string_view name = "TaskStateRecord";
  static constexpr auto fields = std::tuple{
      required("taskId", &T::task_id),
      required("conversationId", &T::conversation_id),
      required("status", &T::status),
      required("lastEventSeq", &T::last_event_seq),
      optional("threadId", &T::thread_id),
      optional("turnId", &T::turn_id),
      optional("parentTaskId", &T::parent_task_id),
      required("createdAt", &T::created_at),
      required("updatedAt", &T::updated_at),
  };
};

}  // namespace mirevak::records
