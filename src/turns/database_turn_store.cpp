/*
 * Implements the supervisor's store port by handing each call to the store function of the same
 * name, together with the held database. Results and errors go back unchanged: nothing is cached,
 * retried or logged here. The calls run on the calling thread, so the supervisor's coroutines wrap
 * them in run_store_job to keep their own threads free.
 */
#include "turns/database_turn_store.h"

#include "store/conversations.h"
#include "store/pending_queue.h"

namespace mirevak::turns {

// Starts as false, meaning not cancelled. It is shared: admission puts the signal in the
// reservation and later gives the same one to the turn and its tasks.
CancellationSignal make_cancellation_signal() { return std::make_shared<base::Watch<bool>>(false); }

// Admission passes its busy flag as queue, so a message for a busy conversation also gets a
// pending entry.
Result<store::CodexSubmitOutcome> DatabaseTurnStore::submit_codex_message(
    const records::CodexTurnSubmitInput& submission, bool queue) {
  return store::submit_codex_message(database_, submission, queue);
}

// Serves the "queued" mark at admission, with sequence 0 and no ids, as well as the later
// background status writes.
Result<store::TaskStateRecord> DatabaseTurnStore::upsert_task_state(const std::string& conversation_id,
                                                                    const std::string& task_id,
                                                                    const std::string& status,
                                                                    std::int64_t last_event_seq,
                                                                    const std::optional<std::string>& thread_id,
                                                                    const std::optional<std::string>& turn_id) {
  // The supervisor never names a parent task, so an update clears one.
  return store::upsert_task_state(database_, conversation_id, task_id, status, last_event_seq, thread_id, turn_id,
                                  std::nullopt);
}

// May be called again with the same arguments, because checkpoint_turn repeats a failed save with
// an unchanged request.
Result<store::TurnSnapshotRecord> DatabaseTurnStore::save_turn_snapshot(const std::string& task_id,
                                                                        const std::string& conversation_id,
                                                                        std::int64_t snapshot_seq,
                                                                        const std::string& projection_json) {
  return store::save_turn_snapshot(database_, task_id, conversation_id, snapshot_seq, projection_json);
}

Result<store::TaskStateRecord> DatabaseTurnStore::finalize_codex_turn(const store::CodexTurnFinalization& record) {
  return store::finalize_codex_turn(database_, record);
}

Result<std::optional<store::TaskStateRecord>> DatabaseTurnStore::get_task_state(const std::string& task_id) {
  return store::get_task_state(database_, task_id);
}

// Looks up by conversation, where get_task_state needs the task id.
Result<std::optional<store::TaskStateRecord>> DatabaseTurnStore::get_latest_task_state(
    const std::string& conversation_id) {
  return store::get_latest_task_state(database_, conversation_id);
}

// Takes a conversation id; get_turn_snapshot takes a task id. Both are plain strings, so the
// compiler will not notice a mix-up.
Result<std::optional<store::TurnSnapshotRecord>> DatabaseTurnStore::get_latest_turn_snapshot(
    const std::string& conversation_id) {
  return store::get_latest_turn_snapshot(database_, conversation_id);
}

Result<std::vector<std::string>> DatabaseTurnStore::list_paused_conversation_ids() {
  return store::list_paused_conversation_ids(database_);
}

// Status carries no value, just success or an error.
Status DatabaseTurnStore::set_queue_paused(const std::string& conversation_id, bool paused) {
  return store::set_queue_paused(database_, conversation_id, paused);
}

Result<std::vector<store::TaskStateRecord>> DatabaseTurnStore::list_unfinished_codex_tasks() {
  return store::list_unfinished_codex_tasks(database_);
}

Result<std::optional<store::TurnSnapshotRecord>> DatabaseTurnStore::get_turn_snapshot(const std::string& task_id) {
  return store::get_turn_snapshot(database_, task_id);
}

// The two layers matter: an error means the lookup failed, an empty optional that there is no such
// conversation. conversation_gone relies on this to decide whether a checkpoint is worth retrying.
Result<std::optional<store::ConversationRecord>> DatabaseTurnStore::get_conversation(
    const std::string& conversation_id) {
  return store::get_conversation(database_, conversation_id);
}

Result<std::vector<store::PendingMessageRecord>> DatabaseTurnStore::list_open_pending_messages(
    const std::string& conversation_id) {
  return store::list_open_pending_messages(database_, conversation_id);
}

// The message is found by its client request id, not by a conversation or task id.
Result<store::PendingMessageRecord> DatabaseTurnStore::update_pending_message(const std::string& client_request_id,
                                                                              const records::TurnMessage& message) {
  return store::update_pending_message(database_, client_request_id, message);
}

Result<store::PendingMessageRecord> DatabaseTurnStore::cancel_pending_message(const std::string& client_request_id) {
  return store::cancel_pending_message(database_, client_request_id);
}

// An empty optional is a normal answer and distinct from an error. The thread hint may be absent
// and is passed on as it is.
Result<std::optional<store::ClaimedPendingMessage>> DatabaseTurnStore::claim_next_pending_message(
    const std::string& conversation_id, const std::optional<std::string>& thread_hint) {
  return store::claim_next_pending_message(database_, conversation_id, thread_hint);
}

}  // namespace mirevak::turns
