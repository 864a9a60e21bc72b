/*
 * Stores one submitted chat message as a set of rows, or answers the rows that an earlier
 * submission with the same client request id left. The ids are derived first, then a write
 * transaction looks up the task and pending rows: finding either leads to answer_repeat, finding
 * neither to submit_new, which inserts the rows and reads them back. All of it runs on one
 * connection, and only a successful outcome reaches the commit.
 */
#include "store/chat_submission.h"

#include "store/messages.h"
#include "store/operation_checks.h"
#include "store/store_refusals.h"
#include "store/stored_turn_message.h"
#include "store/text_fields.h"
#include "store/timestamp.h"
#include "store/transaction.h"

namespace mirevak::store {

namespace {

// The stable identifiers of one submission and what the flag selects.
struct Submission {
  std::string conversation_id;
  std::string client_request_id;
  std::string task_id;
  std::string user_message_id;
  std::string pending_id;
  bool queued = false;
  // The views point at constants and literals with static lifetime, so they stay valid when a
  // Submission is copied or moved; a view of a temporary string would not.
  std::string_view disposition;
  std::string_view task_status;
  std::string_view queue_status;  // "codexQueueStatus" of the user message
};

Result<Submission> check_request(const records::CodexTurnSubmitInput& request, bool queued) {
  auto conversation_id = MV_TRY(required_text(request.conversationId, kConversationIdEmptyText));
  auto client_request_id = MV_TRY(required_text(request.clientRequestId, kClientRequestIdEmptyText));

  Submission s;
  // Of the three derived ids only the user message id contains the conversation. With request id
  // "r7" sent from conversation "c1" and again from "c2", both submissions look up the same task
  // row, and answer_repeat refuses the second because that row belongs to "c1".
  s.task_id = std::string(kCodexTaskPrefix) + client_request_id;
  s.user_message_id = std::string(kUserMessageIdPrefix) + conversation_id + "-" + client_request_id;
  s.pending_id = std::string(kPendingIdPrefix) + client_request_id;
  // These moves must come after the derived ids are built, since the local strings no longer hold
  // their text afterwards.
  s.conversation_id = std::move(conversation_id);
  s.client_request_id = std::move(client_request_id);
  s.queued = queued;
  s.disposition = queued ? kDispositionQueued : kDispositionAccepted;
  s.task_status = queued ? "queued" : "running";
  s.queue_status = queued ? "queued" : "claimed";
  return s;
}

Status insert_rows(Connection& connection, const StoredTurnMessage& message, const std::optional<std::string>& cwd,
                   const Submission& s, const std::string& metadata, const std::string& now) {
  MV_TRY(
      connection.execute("INSERT INTO messages (id, conversation_id, role, content, metadata_json, created_at)"
                         " VALUES (?1, ?2, 'user', ?3, ?4, ?5)",
                         s.user_message_id, s.conversation_id, message.content, metadata, now));

  MV_TRY(connection.execute(
      "INSERT INTO conversation_tasks (task_id, conversation_id, status, last_event_seq, created_at, updated_at)"
      " VALUES (?1, ?2, ?3, 0, ?4, ?4)",
      s.task_id, s.conversation_id, s.task_status, now));

  // A turn that starts now gets no pending row; answer_repeat relies on this difference to tell
  // the two dispositions apart.
  if (s.queued) {
    MV_TRY(connection.execute(
        "INSERT INTO conversation_pending_messages (id, client_request_id, conversation_id, message_id, content,"
        " attachments_json, model, model_config_json, workflow_skill_path, selected_skills_json, status,"
        " created_at, updated_at, cwd) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, 'queued', ?11, ?11, ?12)",
        s.pending_id, s.client_request_id, s.conversation_id, s.user_message_id, message.content,
        message.attachments_json, optional_text(message.model), message.model_config_json,
        optional_text(message.workflow_skill_path), message.selected_skills_json, now, optional_text(cwd)));
  }

  MV_TRY(connection.execute("UPDATE conversations SET updated_at = ?1, last_message_at = ?1 WHERE id = ?2", now,
                            s.conversation_id));
  return {};
}

Result<CodexSubmitOutcome> submit_new(Connection& connection, const records::CodexTurnSubmitInput& request,
                                      const Submission& s, const base::Clock& clock) {
  // The time is read once, so the message, the task, the pending row and the conversation's last
  // activity all carry the same timestamp.
  const std::string now = now_timestamp(clock);
  const StoredTurnMessage stored = stored_turn_message(request);
  auto metadata =
      MV_TRY(pending_message_metadata(s.task_id, s.client_request_id, s.queue_status, stored.attachments_json));
  MV_TRY(insert_rows(connection, stored, request.cwd, s, metadata, now));

  CodexSubmitOutcome outcome;
  outcome.disposition = std::string(s.disposition);
  // The rows are read back inside the transaction, so the outcome holds what the database stored
  // rather than what was sent. An error in any of these reads returns before the commit.
  auto task = MV_TRY(read_back(fetch_task_state(connection, s.task_id), kTaskStateReadBackText));
  outcome.task = std::move(task);
  auto message = MV_TRY(read_back(fetch_message(connection, s.user_message_id), kUserMessageReadBackText));
  outcome.user_message = std::move(message);
  if (s.queued) {
    auto pending = MV_TRY(
        read_back(fetch_pending_message_by_client_request_id(connection, s.client_request_id), kPendingReadBackText));
    outcome.pending_message = std::move(pending);
  }
  return outcome;
}

// A repeated client request id: the stored rows decide the answer, whatever
// this request says.
Result<CodexSubmitOutcome> answer_repeat(Connection& connection, const Submission& s,
                                         std::optional<TaskStateRecord> task,
                                         std::optional<PendingMessageRecord> pending) {
  // Reached when the pending row was found but its task was not, because the caller comes here
  // when either exists.
  if (!task) return fail(AppError::message(std::string(kSubmissionNoTaskText)));
  if (task->conversation_id != s.conversation_id)
    return fail(AppError::invalid_input(std::string(kRequestIdReusedText)));
  if (pending && (pending->conversation_id != s.conversation_id || pending->message_id != s.user_message_id))
    return fail(AppError::message(std::string(kPendingIdsMismatchText)));
  auto message = MV_TRY(read_back(fetch_message(connection, s.user_message_id), kSubmissionNoMessageText));

  CodexSubmitOutcome outcome;
  // The pending row picks the disposition, not the queued flag of the repeated request: if the
  // first submission was queued and its row is still found, a repeat with queued false also
  // answers "queued".
  outcome.disposition = std::string(pending ? kDispositionQueued : kDispositionAccepted);
  outcome.task = std::move(*task);
  outcome.user_message = std::move(message);
  outcome.pending_message = std::move(pending);
  return outcome;
}

}  // namespace

Result<CodexSubmitOutcome> submit_codex_message(const Database& database, const records::CodexTurnSubmitInput& request,
                                                bool queued, const base::Clock& clock) {
  auto submission = MV_TRY(check_request(request, queued));

  auto connection = MV_TRY(open_connection(database));
  // The write lock is taken before the look-up, so two submissions of one
  // client request id are ordered: the second sees the first's rows and
  // answers them instead of failing on a primary key.
  auto tx = MV_TRY(Transaction::begin(connection));

  auto task = MV_TRY(fetch_task_state(connection, submission.task_id));
  auto pending = MV_TRY(fetch_pending_message_by_client_request_id(connection, submission.client_request_id));

  auto outcome = (task || pending) ? answer_repeat(connection, submission, std::move(task), std::move(pending))
                                   : submit_new(connection, request, submission, clock);
  // Leaving here skips the commit, so rows inserted before a failure are not committed. The
  // transaction is declared after the connection and is therefore destroyed before it.
  if (!outcome) return outcome;
  MV_TRY(tx.commit());
  return outcome;
}

}  // namespace mirevak::store
