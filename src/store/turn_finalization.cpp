/*
 * Closes an agent turn by checking the whole input first and then writing messages, final
 * projection, task status and conversation in a single transaction. check_finalization yields the
 * trimmed ids and status that the write steps use, while the messages and the projection are taken
 * from the input as given. Each write step returns its failure at once, and leaving
 * finalize_codex_turn before the commit rolls back whatever was already written.
 */
#include "store/turn_finalization.h"
#include "base/cause.h"

#include <algorithm>
#include <array>
#include <set>

#include <fmt/format.h>

#include "store/operation_checks.h"
#include "store/store_refusals.h"
#include "store/text_fields.h"
#include "store/timestamp.h"
#include "store/transaction.h"
#include "store/turn_snapshots.h"

namespace mirevak::store {

namespace {

constexpr std::array<std::string_view, 4> kTerminalStatuses = {"failed", "interrupted", "succeeded", "cancelled"};

// The finalisation with its ids and status trimmed, once checked.
struct CheckedFinalization {
  std::string task_id;
  std::string conversation_id;
  std::string status;
};

// Repeats are found on the ids as given, so "m1" and " m1" count as two. The stable id arrives
// trimmed but is compared with the untrimmed message id, so the reply has to carry its id without
// surrounding white space. Its role, in contrast, is trimmed before it is compared with
// "assistant".
Status check_messages(const CodexTurnFinalization& input, const std::optional<std::string>& stable_id) {
  std::set<std::string> seen;
  bool stable_found = false;
  for (const auto& message : input.messages) {
    if (!non_blank_text(message.id) || !non_blank_text(message.role) || !non_blank_text(message.created_at))
      return fail(AppError::invalid_input(std::string(kStableFieldsEmptyText)));
    if (!seen.insert(message.id).second)
      return fail(AppError::invalid_input(base::with_cause(kStableIdRepeatedText, message.id)));
    MV_TRY(parse_json_text(kStableMetadataJsonText, message.metadata_json));
    if (stable_id && message.id == *stable_id && non_blank_text(message.role) == "assistant") stable_found = true;
  }
  if (stable_id && !stable_found) return fail(AppError::invalid_input(std::string(kStableReplyMissingText)));
  return {};
}

Result<CheckedFinalization> check_finalization(const CodexTurnFinalization& input) {
  if (auto valid =
          validate_turn_snapshot(input.task_id, input.conversation_id, input.snapshot_seq, input.projection_json);
      !valid)
    return fail(std::move(valid.error()));

  std::optional<std::string> stable_id;
  if (input.stable_assistant_message_id) {
    stable_id = non_blank_text(*input.stable_assistant_message_id);
    if (!stable_id) return fail(AppError::invalid_input(std::string(kStableReplyIdEmptyText)));
  }
  // A blank status becomes "", which is not in the list, so it is refused like any unknown word.
  std::string status = non_blank_text(input.status).value_or("");
  if (std::find(kTerminalStatuses.begin(), kTerminalStatuses.end(), status) == kTerminalStatuses.end())
    return fail(AppError::invalid_input(base::with_cause(kTerminalStatusUnknownText, input.status)));
  if (status == "succeeded" && !stable_id) return fail(AppError::invalid_input(std::string(kSuccessNeedsReplyText)));
  MV_TRY(check_messages(input, stable_id));

  // Neither dereference can meet an empty optional, because validate_turn_snapshot has already
  // refused blank ids.
  return CheckedFinalization{*non_blank_text(input.task_id), *non_blank_text(input.conversation_id), std::move(status)};
}

// A message id already used in another conversation is not taken over.
Status store_message(Connection& connection, const std::string& conversation_id, const StableMessage& message) {
  // When the id exists in another conversation, the WHERE clause skips the update and the
  // statement reports 0 changed rows; an insert or an update reports 1.
  auto changed = MV_TRY(connection.execute(
      "INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6)"
      " ON CONFLICT(id) DO UPDATE SET role = excluded.role, content = excluded.content,"
      " metadata_json = excluded.metadata_json, created_at = excluded.created_at"
      " WHERE messages.conversation_id = excluded.conversation_id",
      message.id, conversation_id, message.role, message.content, message.metadata_json, message.created_at));
  if (changed == 0) return fail(AppError::invalid_input(fmt::format(kStableMessageElsewhereText, message.id)));
  return {};
}

// The final projection, unless a checkpoint with a higher sequence is stored.
Status store_final_snapshot(Connection& connection, const CheckedFinalization& checked,
                            const CodexTurnFinalization& input, const std::string& now) {
  auto changed = MV_TRY(upsert_turn_snapshot(connection, checked.task_id, checked.conversation_id, input.snapshot_seq,
                                             input.projection_json, now));
  // Zero rows has two causes, and the stored row tells them apart. With sequence 9 stored and 7
  // given for the same conversation, the stored projection stays and the finalisation goes on; a
  // row of another conversation refuses it.
  if (changed != 0) return {};
  auto stored = MV_TRY(fetch_turn_snapshot(connection, checked.task_id));
  if (!stored) return fail(AppError::message(std::string(kSnapshotWriteFailedText)));
  if ((stored)->conversation_id != checked.conversation_id)
    return fail(AppError::invalid_input(std::string(kSnapshotElsewhereText)));
  return {};
}

Status write_finalization(Connection& connection, const CheckedFinalization& checked,
                          const CodexTurnFinalization& input) {
  auto task = MV_TRY(fetch_conversation_task(connection, checked.task_id, checked.conversation_id));
  // Accepting the target status as well lets the same finalisation run twice, while a task already
  // "failed" cannot become "succeeded".
  if (task.status != "finalizing" && task.status != checked.status)
    return fail(AppError::message(std::string(kTaskNotFinishingText) + " " + task.status));

  // Taken once the write lock is held and shared by the snapshot, task and conversation rows, so
  // all three carry the same time.
  const std::string now = now_timestamp();
  for (const auto& message : input.messages) {
    MV_TRY(store_message(connection, checked.conversation_id, message));
  }
  MV_TRY(store_final_snapshot(connection, checked, input, now));
  if (auto done = connection.execute(
          "UPDATE conversation_tasks SET status = ?3, last_event_seq = MAX(last_event_seq, ?2), updated_at = ?4"
          " WHERE task_id = ?1",
          checked.task_id, input.snapshot_seq, checked.status, now);
      !done)
    return fail(std::move(done.error()));
  // A turn that did not succeed holds back the messages queued behind it.
  const bool paused = checked.status != "succeeded";
  // A succeeded turn writes false here, which also lifts a pause left by an earlier turn.
  if (auto done = connection.execute(
          "UPDATE conversations SET updated_at = ?2, last_message_at = ?2, codex_queue_paused = ?3 WHERE id = ?1",
          checked.conversation_id, now, paused);
      !done)
    return fail(std::move(done.error()));
  return {};
}

}  // namespace

Result<TaskStateRecord> finalize_codex_turn(const Database& database, const CodexTurnFinalization& finalization) {
  auto checked = MV_TRY(check_finalization(finalization));

  auto connection = MV_TRY(open_connection(database));
  MV_TRY(prepare_snapshot_rewrite(connection));
  // Declared after the connection, so it is destroyed first and its rollback still finds the
  // connection open.
  auto tx = MV_TRY(Transaction::begin(connection));
  MV_TRY(write_finalization(connection, checked, finalization));
  // Read inside the transaction, so the answer is this turn's own result, and a failed read undoes
  // the writes too.
  auto task = MV_TRY(read_back(fetch_task_state(connection, checked.task_id), kTerminalReadBackText));
  MV_TRY(tx.commit());
  return task;
}

}  // namespace mirevak::store
