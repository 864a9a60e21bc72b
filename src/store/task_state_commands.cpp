/*
 * Forwards two conversation-level task state calls to the functions that do the work, adding no
 * checks of its own and returning their results, errors included, as they come.
 */
#include "store/task_state_commands.h"

namespace mirevak::store {

Result<TaskStateRecord> conversation_upsert_task_state(const Database& database, const std::string& conversation_id,
                                                       const std::string& task_id, const std::string& status,
                                                       std::int64_t last_event_seq,
                                                       const std::optional<std::string>& thread_id,
                                                       const std::optional<std::string>& turn_id,
                                                       const std::optional<std::string>& parent_task_id) {
  // The first three texts share one type, as do the last three optional ids, so the compiler would
  // not notice two of them swapped; keep the order.
  return upsert_task_state(database, conversation_id, task_id, status, last_event_seq, thread_id, turn_id,
                           parent_task_id);
}

Result<std::optional<TaskStateRecord>> conversation_get_latest_task_state(const Database& database,
                                                                          const std::string& conversation_id) {
  return get_latest_task_state(database, conversation_id);
}

}  // namespace mirevak::store
