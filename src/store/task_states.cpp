/*
 * Keeps one row per task in conversation_tasks and reads it back as TaskStateRecord. Queries
 * select kTaskColumns and hand the row to map_task_state_row, so column list and mapper must
 * change together. The functions taking a Database check their ids and open their own connection,
 * while the fetch functions run on the caller's connection and therefore take part in its
 * transaction. An upsert writes in one statement and then answers with what the table holds, not
 * with what was passed in.
 */
#include "store/task_states.h"

#include <fmt/format.h>

#include "store/operation_checks.h"
#include "store/store_refusals.h"
#include "store/text_fields.h"
#include "store/timestamp.h"

namespace mirevak::store {

namespace {

// Built once at start-up; kTaskColumns is a compile-time constant, so the order in which source
// files initialise their statics does not matter.
const std::string kSelectByTask = fmt::format("SELECT {} FROM conversation_tasks WHERE task_id = ?1", kTaskColumns);

}  // namespace

// Reads by position: index 0 is the first name in kTaskColumns, index 8 the last. Inserting a
// column in the middle of that list shifts every later index here.
TaskStateRecord map_task_state_row(Row& row) {
  return TaskStateRecord{
      .task_id = row.text(0),
      .conversation_id = row.text(1),
      .status = row.text(2),
      .last_event_seq = row.int64(3),
      .thread_id = row.optional_text(4),
      .turn_id = row.optional_text(5),
      .parent_task_id = row.optional_text(6),
      .created_at = row.text(7),
      .updated_at = row.text(8),
  };
}

Result<std::optional<TaskStateRecord>> fetch_task_state(Connection& connection, std::string_view task_id) {
  return connection.query_one(kSelectByTask, map_task_state_row, task_id);
}

// Looks the task up by id alone and compares the conversation afterwards, which is what lets a
// missing task and one of another conversation get different refusals.
Result<TaskStateRecord> fetch_conversation_task(Connection& connection, std::string_view task_id,
                                                std::string_view conversation_id) {
  auto task = MV_TRY(fetch_task_state(connection, task_id));
  if (!task) return fail(AppError::invalid_input(std::string(kTaskMissingText)));
  if ((task)->conversation_id != conversation_id) return fail(AppError::invalid_input(std::string(kTaskElsewhereText)));
  return std::move(*task);
}

Result<TaskStateRecord> upsert_task_state(const Database& database, std::string_view conversation_id,
                                          std::string_view task_id, std::string_view status,
                                          std::int64_t last_event_seq, const std::optional<std::string>& thread_id,
                                          const std::optional<std::string>& turn_id,
                                          const std::optional<std::string>& parent_task_id) {
  // The checked results, not the raw arguments, are bound below, so the stored ids and the later
  // lookup use the same form.
  auto conversation = MV_TRY(required_text(conversation_id, kConversationIdEmptyText));
  auto task = MV_TRY(required_text(task_id, kTaskIdEmptyText));
  auto state = MV_TRY(required_text(status, kTaskStatusEmptyText));

  auto connection = MV_TRY(open_connection(database));
  // Bound to both time columns, so a new row starts with equal created_at and updated_at; on
  // conflict only updated_at takes it. The sequence is merged in SQL: with 12 stored, an upsert
  // carrying 9 leaves 12, and one carrying 15 stores 15.
  const std::string now = now_timestamp();
  // One statement, so no transaction is needed; the sequence only grows so
  // that upserts of one task may land in any order.
  MV_TRY(connection.execute(
      "INSERT INTO conversation_tasks (task_id, conversation_id, status, last_event_seq, thread_id, turn_id,"
      " parent_task_id, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?8)"
      " ON CONFLICT(task_id) DO UPDATE SET conversation_id = excluded.conversation_id,"
      " status = excluded.status,"
      " last_event_seq = MAX(conversation_tasks.last_event_seq, excluded.last_event_seq),"
      " thread_id = excluded.thread_id, turn_id = excluded.turn_id, parent_task_id = excluded.parent_task_id,"
      " updated_at = excluded.updated_at",
      task, conversation, state, last_event_seq, optional_text(thread_id), optional_text(turn_id),
      optional_text(parent_task_id), now));
  // This opens a second connection, which sees the row because the insert above ran outside a
  // transaction and was committed by itself. Another upsert may land in between, so the answer can
  // already show its values.
  return read_back(get_task_state(database, task), kTaskReadBackText);
}

Result<std::optional<TaskStateRecord>> get_task_state(const Database& database, std::string_view task_id) {
  auto task = MV_TRY(required_text(task_id, kTaskIdEmptyText));
  auto connection = MV_TRY(open_connection(database));
  return fetch_task_state(connection, task);
}

Result<std::optional<TaskStateRecord>> get_latest_task_state(const Database& database,
                                                             std::string_view conversation_id) {
  auto conversation = MV_TRY(required_text(conversation_id, kConversationIdEmptyText));
  auto connection = MV_TRY(open_connection(database));
  // Time stamps compare as text. A whole second such as "10:00:05+00:00" still sorts before
  // "10:00:05.250+00:00", because "+" precedes "." in ASCII.
  static const std::string sql = fmt::format(
      "SELECT {} FROM conversation_tasks WHERE conversation_id = ?1 ORDER BY created_at DESC, updated_at DESC"
      " LIMIT 1",
      kTaskColumns);
  return connection.query_one(sql, map_task_state_row, conversation);
}

// Takes a queued task only when no queued message matches it. For task "codex-turn-r7", a queued
// message with client_request_id "r7" keeps the task out of the list; once that message has
// another status or is gone, the task is listed. The prefix is spelled out twice in the SQL, so a
// change to kCodexTaskPrefix has to be made here too.
Result<std::vector<TaskStateRecord>> list_unfinished_codex_tasks(const Database& database) {
  auto connection = MV_TRY(open_connection(database));
  // A queued task whose pending message is still queued is waiting, not cut off.
  static const std::string sql = fmt::format(
      "SELECT {} FROM conversation_tasks AS t"
      " WHERE t.task_id LIKE 'codex-turn-%'"
      " AND (t.status IN ('starting', 'running', 'finalizing')"
      "  OR (t.status = 'queued' AND NOT EXISTS (SELECT 1 FROM conversation_pending_messages AS p"
      "   WHERE p.status = 'queued' AND 'codex-turn-' || p.client_request_id = t.task_id)))"
      " ORDER BY t.created_at ASC, t.task_id ASC",
      kTaskColumns);
  return connection.query_all(sql, map_task_state_row);
}

}  // namespace mirevak::store
