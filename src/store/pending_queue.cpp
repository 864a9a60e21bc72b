/*
 * Lists, edits, cancels and claims the messages waiting in a conversation's queue. A waiting
 * message is spread over three rows, the pending row, its user message and its task, and each
 * change keeps the ones it touches in step within one write transaction. The writing operations
 * check their ids, open a connection, begin the transaction, read the message as still queued,
 * write, read the result back and commit. Any error on the way returns before the commit, so none
 * of the writes remain.
 */
#include "store/pending_queue.h"

#include <fmt/format.h>

#include "store/conversations.h"
#include "store/operation_checks.h"
#include "store/operation_start.h"
#include "store/store_refusals.h"
#include "store/stored_turn_message.h"
#include "store/task_states.h"
#include "store/text_fields.h"
#include "store/timestamp.h"
#include "store/transaction.h"

namespace mirevak::store {

namespace {

// The pending row does not store its task's id; it is derived from the client request id. Whatever
// creates the task must build the id in the same way, or cancel and claim will not find it.
std::string task_id_of(std::string_view client_request_id) {
  return std::string(kCodexTaskPrefix) + std::string(client_request_id);
}

// The message by client request id, which must still be queued.
Result<PendingMessageRecord> queued_message(Connection& connection, const std::string& client_request_id) {
  auto row = MV_TRY(fetch_pending_message_by_client_request_id(connection, client_request_id));
  if (!row) return fail(AppError::invalid_input(std::string(kPendingMissingText)));
  // The check holds for later writes only if this read happens inside the write transaction, which
  // begin_with_queued_message sees to.
  MV_TRY(require_queued_pending_message(*row));
  return std::move(*row);
}

// A write transaction and, read inside it, the message that must still be
// queued: the edit or cancel that follows cannot race a claim of it.
Result<LockedRow<PendingMessageRecord>> begin_with_queued_message(Connection& connection,
                                                                  const std::string& client_request_id) {
  return begin_and_read(connection, [&] { return queued_message(connection, client_request_id); });
}

Status set_user_message_metadata(Connection& connection, const PendingMessageRecord& pending,
                                 std::string_view queue_status) {
  // Replaces the whole metadata text, built from the pending row. The row passed in must therefore
  // hold the current attachments; update_pending_message has newer ones and builds its metadata
  // itself.
  auto metadata = MV_TRY(pending_message_metadata(task_id_of(pending.client_request_id), pending.client_request_id,
                                                  queue_status, pending.attachments_json));
  MV_TRY(connection.execute("UPDATE messages SET metadata_json = ?2 WHERE id = ?1", pending.message_id, metadata));
  return {};
}

Status mark_claimed(Connection& connection, const PendingMessageRecord& pending, const std::string& conversation_id) {
  // One timestamp serves the pending row, the user message and the conversation, so the three
  // agree exactly.
  const std::string now = now_timestamp();
  auto changed =
      MV_TRY(connection.execute("UPDATE conversation_pending_messages SET status = 'claimed', updated_at = ?2 WHERE id "
                                "= ?1 AND status = 'queued'",
                                pending.id, now));
  // No changed row means the message is no longer queued, and the claim stops before the user
  // message is touched.
  if (changed == 0) return fail(pending_message_not_queued(pending.client_request_id));
  MV_TRY(set_user_message_metadata(connection, pending, "claimed"));
  // The user message sorts at the time its turn starts, after the turns before it.
  if (auto done = connection.execute("UPDATE messages SET created_at = ?2 WHERE id = ?1", pending.message_id, now);
      !done)
    return fail(std::move(done.error()));
  // Claiming a message also lifts the pause on the conversation's queue.
  if (auto done = connection.execute("UPDATE conversations SET codex_queue_paused = 0, updated_at = ?2 WHERE id = ?1",
                                     conversation_id, now);
      !done)
    return fail(std::move(done.error()));
  return {};
}

// The task behind the head of the queue must be this conversation's and
// still queued.
Result<TaskStateRecord> queued_task_of(Connection& connection, const PendingMessageRecord& pending,
                                       const std::string& conversation_id) {
  // A failure in these checks ends the claim and leaves the message queued. Later messages are not
  // tried in its place, so the order of the queue is kept.
  auto task = MV_TRY(fetch_task_state(connection, task_id_of(pending.client_request_id)));
  if (!task) return fail(AppError::message("queued pending task does not exist"));
  if ((task)->conversation_id != conversation_id)
    return fail(AppError::invalid_input("queued pending task belongs to another conversation"));
  if ((task)->status != "queued")
    return fail(AppError::message("queued pending task is not queued: " + (task)->status));
  return std::move(*task);
}

}  // namespace

Result<std::vector<PendingMessageRecord>> list_open_pending_messages(const Database& database,
                                                                     std::string_view conversation_id) {
  // A blank id fails before a connection is opened, and the query uses the trimmed id.
  auto opened = MV_TRY(open_for_id(database, required_text(conversation_id, kConversationIdEmptyText)));
  // Sorted by the same keys as the claim, so the first queued entry in the list is the one claimed
  // next.
  static const std::string sql = fmt::format(
      "SELECT {} FROM conversation_pending_messages WHERE conversation_id = ?1 AND status IN ('queued', 'claimed')"
      " ORDER BY created_at ASC, id ASC",
      kPendingColumns);
  return opened.connection.query_all(sql, map_pending_message_row, opened.id);
}

Result<PendingMessageRecord> update_pending_message(const Database& database, std::string_view client_request_id,
                                                    const records::TurnMessage& message) {
  auto request_id = MV_TRY(required_text(client_request_id, kClientRequestIdEmptyText));
  // Prepared before the transaction begins, so the write lock is not held during the conversion.
  const StoredTurnMessage stored = stored_turn_message(message);

  auto connection = MV_TRY(open_connection(database));
  auto locked = MV_TRY(begin_with_queued_message(connection, request_id));
  // Still holds the values from before the edit. Only its id and message_id are used below; the
  // new content and attachments come from stored.
  const PendingMessageRecord& pending = locked.row;

  // The cwd column is not in the list, so an edited message keeps the working folder it was
  // submitted with. Its created_at stays too, and with it its place in the queue.
  auto changed = MV_TRY(connection.execute(
      "UPDATE conversation_pending_messages SET content = ?2, attachments_json = ?3, model = ?4,"
      " model_config_json = ?5, workflow_skill_path = ?6, selected_skills_json = ?7, updated_at = ?8"
      " WHERE id = ?1 AND status = 'queued'",
      pending.id, stored.content, stored.attachments_json, optional_text(stored.model), stored.model_config_json,
      optional_text(stored.workflow_skill_path), stored.selected_skills_json, now_timestamp()));
  if (changed == 0) return fail(pending_message_not_queued(request_id));

  // Uses the new attachments, so the user message does not go on showing the ones that were
  // replaced.
  auto metadata =
      MV_TRY(pending_message_metadata(task_id_of(request_id), request_id, "queued", stored.attachments_json));
  if (auto done = connection.execute("UPDATE messages SET content = ?2, metadata_json = ?3 WHERE id = ?1",
                                     pending.message_id, stored.content, metadata);
      !done)
    return fail(std::move(done.error()));

  // Read before the commit, so that a row that cannot be read back undoes the edit instead of
  // reporting an error after it was saved.
  auto updated =
      MV_TRY(read_back(fetch_pending_message_by_client_request_id(connection, request_id), kPendingUpdateReadBackText));
  MV_TRY(locked.tx.commit());
  return updated;
}

Result<PendingMessageRecord> cancel_pending_message(const Database& database, std::string_view client_request_id) {
  auto request_id = MV_TRY(required_text(client_request_id, kClientRequestIdEmptyText));

  auto connection = MV_TRY(open_connection(database));
  auto locked = MV_TRY(begin_with_queued_message(connection, request_id));
  const PendingMessageRecord& pending = locked.row;

  const std::string now = now_timestamp();
  auto changed =
      MV_TRY(connection.execute("UPDATE conversation_pending_messages SET status = 'cancelled', updated_at = ?2"
                                " WHERE id = ?1 AND status = 'queued'",
                                pending.id, now));
  if (changed == 0) return fail(pending_message_not_queued(request_id));
  // The user message stays in the conversation with its content; only the status in its metadata
  // changes.
  MV_TRY(set_user_message_metadata(connection, pending, "cancelled"));
  auto task_changed = MV_TRY(connection.execute(
      "UPDATE conversation_tasks SET status = 'cancelled', updated_at = ?2 WHERE task_id = ?1 AND status = 'queued'",
      task_id_of(request_id), now));
  // The task must be cancelled along with the message. If it is missing or no longer queued, the
  // error leaves the transaction uncommitted and the message stays queued.
  if (task_changed == 0) return fail(AppError::message(fmt::format(kPendingNoTaskText, request_id)));

  auto cancelled =
      MV_TRY(read_back(fetch_pending_message_by_client_request_id(connection, request_id), kPendingCancelReadBackText));
  MV_TRY(locked.tx.commit());
  return cancelled;
}

Result<std::optional<ClaimedPendingMessage>> claim_next_pending_message(
    const Database& database, std::string_view conversation_id, const std::optional<std::string>& preferred_thread_id) {
  auto conversation_id_trimmed = MV_TRY(required_text(conversation_id, kConversationIdEmptyText));
  const std::string& id = conversation_id_trimmed;

  auto connection = MV_TRY(open_connection(database));
  // The write lock is taken before the queue is read, so two claims of one
  // conversation cannot pick the same message.
  auto tx = MV_TRY(Transaction::begin(connection));

  auto conversation = MV_TRY(fetch_conversation(connection, id));
  // An unknown conversation is an error, unlike a known one with nothing waiting, which gives an
  // empty result below.
  if (!conversation) return fail(AppError::invalid_input("pending queue conversation does not exist"));
  auto head = MV_TRY(fetch_next_queued_pending_message(connection, id));
  if (!head) {
    // An empty queue is a normal outcome. Nothing was written, and the commit just ends the
    // transaction.
    MV_TRY(tx.commit());
    return std::optional<ClaimedPendingMessage>();
  }

  auto task = MV_TRY(queued_task_of(connection, *head, id));
  // Decoded before the message is marked, from the rows as they were read, so a request that
  // cannot be built leaves the message queued. The task's own status is not changed by the claim.
  auto request = MV_TRY(decode_pending_queue_row(preferred_thread_id, *conversation, *head, task));
  MV_TRY(mark_claimed(connection, *head, id));

  // The head read earlier still says "queued" with its old updated_at; reading the row again gives
  // the caller the claimed state.
  auto pending = MV_TRY(read_back(fetch_pending_message(connection, (head)->id), kPendingClaimReadBackText));
  MV_TRY(tx.commit());
  return std::optional<ClaimedPendingMessage>(ClaimedPendingMessage{std::move(pending), std::move(request)});
}

}  // namespace mirevak::store
