#pragma once
// Bodies of the page's task-state commands. The caller obtains the handle
// (database_at_default_path) for each call and runs the body on the
// blocking pool.

#include <cstdint>
#include <optional>
#include <string>

#include "base/error.h"
#include "store/database.h"
#include "store/task_states.h"

namespace mirevak::store {

// conversation_upsert_task_state: conversationId, taskId, status,
// lastEventSeq, threadId?, turnId?, parentTaskId?.
Result<TaskStateRecord> conversation_upsert_task_state(const Database& database, const std::string& conversation_id,
                                                       const std::string& task_id, const std::string& status,
                                                       std::int64_t last_event_seq,
                                                       const std::optional<std::string>& thread_id,
                                                       const std::optional<std::string>& turn_id,
                                                       const std::optional<std::string>& parent_task_id);

// conversation_get_latest_task_state: conversationId; null when the
// conversation has no task.
Result<std::optional<TaskStateRecord>> conversation_get_latest_task_state(const Database& database,
                                                                          const std::string& conversation_id);

}  // namespace mirevak::store
