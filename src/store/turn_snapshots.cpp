/*
 * Stores and reads the latest projection of each task. save_turn_snapshot validates, prepares the
 * connection, begins a transaction, checks the task and then upserts; the guard against stale or
 * foreign rows sits in the upsert's WHERE clause, and callers learn of it through the changed-row
 * count. The validate, prepare, upsert and fetch steps are separate functions so that a larger
 * transaction can use them on its own connection. Reads map rows by position in kSnapshotColumns
 * order.
 */
#include "store/turn_snapshots.h"

#include <fmt/format.h>

#include "store/operation_checks.h"
#include "store/operation_start.h"
#include "store/store_refusals.h"
#include "store/task_states.h"
#include "store/text_fields.h"
#include "store/timestamp.h"
#include "store/transaction.h"

namespace mirevak::store {

TurnSnapshotRecord map_turn_snapshot_row(Row& row) {
  return TurnSnapshotRecord{
      .task_id = row.text(0),
      .conversation_id = row.text(1),
      .snapshot_seq = row.int64(2),
      .projection_json = row.text(3),
      .created_at = row.text(4),
      .updated_at = row.text(5),
  };
}

Status validate_turn_snapshot(std::string_view task_id, std::string_view conversation_id, std::int64_t snapshot_seq,
                              std::string_view projection_json) {
  if (!non_blank_text(task_id)) return fail(AppError::invalid_input(std::string(kTaskIdEmptyText)));
  if (!non_blank_text(conversation_id)) return fail(AppError::invalid_input(std::string(kConversationIdEmptyText)));
  // Zero is accepted as the lowest sequence.
  if (snapshot_seq < 0) return fail(AppError::invalid_input(std::string(kSnapshotSeqNegativeText)));
  return parse_json_text(kProjectionJsonText, projection_json);
}

// Both settings belong to this connection, so each newly opened one needs the call. A negative
// cache_size counts KiB instead of pages: -8192 allows about 8 MiB whatever the page size.
Status prepare_snapshot_rewrite(Connection& connection) {
  return connection.execute_batch("PRAGMA secure_delete = FAST; PRAGMA cache_size = -8192;");
}

// With sequence 5 stored, another 5 or a 6 replaces the projection and answers 1, while a 4
// changes nothing and answers 0. An equal sequence has to pass so that a repeated write is
// accepted. created_at is missing from the update list and keeps the time of the first checkpoint.
Result<std::int64_t> upsert_turn_snapshot(Connection& connection, std::string_view task_id,
                                          std::string_view conversation_id, std::int64_t snapshot_seq,
                                          std::string_view projection_json, std::string_view timestamp) {
  return connection.execute(
      "INSERT INTO conversation_turn_snapshots (task_id, conversation_id, snapshot_seq, projection_json,"
      " created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?5)"
      " ON CONFLICT(task_id) DO UPDATE SET snapshot_seq = excluded.snapshot_seq,"
      " projection_json = excluded.projection_json, updated_at = excluded.updated_at"
      " WHERE conversation_turn_snapshots.conversation_id = excluded.conversation_id"
      " AND excluded.snapshot_seq >= conversation_turn_snapshots.snapshot_seq",
      task_id, conversation_id, snapshot_seq, projection_json, timestamp);
}

Result<std::optional<TurnSnapshotRecord>> fetch_turn_snapshot(Connection& connection, std::string_view task_id) {
  static const std::string sql =
      fmt::format("SELECT {} FROM conversation_turn_snapshots WHERE task_id = ?1", kSnapshotColumns);
  return connection.query_one(sql, map_turn_snapshot_row, task_id);
}

Result<TurnSnapshotRecord> save_turn_snapshot(const Database& database, std::string_view task_id,
                                              std::string_view conversation_id, std::int64_t snapshot_seq,
                                              std::string_view projection_json) {
  MV_TRY(validate_turn_snapshot(task_id, conversation_id, snapshot_seq, projection_json));
  // Validation has refused blank ids, so there is a value to dereference.
  const std::string task = *non_blank_text(task_id);
  const std::string conversation = *non_blank_text(conversation_id);

  auto connection = MV_TRY(open_connection(database));
  MV_TRY(prepare_snapshot_rewrite(connection));
  auto tx = MV_TRY(Transaction::begin(connection));

  // Only the check matters here; the record is dropped. Running it under the write lock means no
  // other connection can move or remove the task before the snapshot is written.
  MV_TRY(fetch_conversation_task(connection, task, conversation));

  auto changed =
      MV_TRY(upsert_turn_snapshot(connection, task, conversation, snapshot_seq, projection_json, now_timestamp()));
  // Read before the commit, so no later checkpoint can slip in between the write and the answer.
  auto stored = MV_TRY(read_back(fetch_turn_snapshot(connection, task), kSnapshotReadBackText));
  // The row was left alone either because a newer checkpoint is stored (the
  // answer then is that one) or because it belongs to another conversation.
  if (changed == 0 && stored.conversation_id != conversation)
    return fail(AppError::invalid_input(std::string(kSnapshotElsewhereText)));

  // Also reached when a newer checkpoint was kept; the commit then changes nothing and the caller
  // gets the newer row.
  MV_TRY(tx.commit());
  return stored;
}

Result<std::optional<TurnSnapshotRecord>> get_turn_snapshot(const Database& database, std::string_view task_id) {
  // The id check is evaluated as an argument and handed over as a Result; opened then holds both
  // the connection and the id to query with.
  auto opened = MV_TRY(open_for_id(database, required_text(task_id, kTaskIdEmptyText)));
  return fetch_turn_snapshot(opened.connection, opened.id);
}

Result<std::optional<TurnSnapshotRecord>> get_latest_turn_snapshot(const Database& database,
                                                                   std::string_view conversation_id) {
  auto opened = MV_TRY(open_for_id(database, required_text(conversation_id, kConversationIdEmptyText)));
  // Rows written at the same time stamp are ordered by created_at and then by rowid, so the choice
  // between them is fixed.
  static const std::string sql = fmt::format(
      "SELECT {} FROM conversation_turn_snapshots WHERE conversation_id = ?1"
      " ORDER BY updated_at DESC, created_at DESC, rowid DESC LIMIT 1",
      kSnapshotColumns);
  return opened.connection.query_one(sql, map_turn_snapshot_row, opened.id);
}

}  // namespace mirevak::store
