/*
 * Declares the adapter that lets the supervisor work against the local database through the
 * abstract TurnStore. Its one piece of state is the database handle, given at construction and
 * passed to each store call, so the methods depend on no earlier call to this object.
 */
#pragma once
// The turn store over the local database: each operation forwards to the
// store operation of the same name, which opens its own connection.

#include "store/database.h"
#include "turns/turn_ports.h"

namespace mirevak::turns {

// The supervisor reaches the store through its ports, so another TurnStore can stand in without
// changes there. A new operation has to be added to the interface as well as here.
class DatabaseTurnStore : public TurnStore {
 public:
  explicit DatabaseTurnStore(store::Database database) : database_(std::move(database)) {}

  Result<store::CodexSubmitOutcome> submit_codex_message(const records::CodexTurnSubmitInput& submission,
                                                         bool queue) override;
  // The conversation id comes first and the thread id precedes the turn id. Neighbouring
  // parameters share a type, so swapped arguments still compile.
  Result<store::TaskStateRecord> upsert_task_state(const std::string& conversation_id, const std::string& task_id,
                                                   const std::string& status, std::int64_t last_event_seq,
                                                   const std::optional<std::string>& thread_id,
                                                   const std::optional<std::string>& turn_id) override;
  // Here the task id comes first, the reverse of upsert_task_state.
  Result<store::TurnSnapshotRecord> save_turn_snapshot(const std::string& task_id, const std::string& conversation_id,
                                                       std::int64_t snapshot_seq,
                                                       const std::string& projection_json) override;
  Result<store::TaskStateRecord> finalize_codex_turn(const store::CodexTurnFinalization& record) override;
  Result<std::optional<store::TaskStateRecord>> get_task_state(const std::string& task_id) override;
  Result<std::optional<store::TaskStateRecord>> get_latest_task_state(const std::string& conversation_id) override;
  Result<std::optional<store::TurnSnapshotRecord>> get_latest_turn_snapshot(
      const std::string& conversation_id) override;
  Result<std::vector<std::string>> list_paused_conversation_ids() override;
  Status set_queue_paused(const std::string& conversation_id, bool paused) override;
  Result<std::vector<store::TaskStateRecord>> list_unfinished_codex_tasks() override;
  // Finds the snapshot of one given task, whatever newer turns its conversation has.
  Result<std::optional<store::TurnSnapshotRecord>> get_turn_snapshot(const std::string& task_id) override;
  Result<std::optional<store::ConversationRecord>> get_conversation(const std::string& conversation_id) override;
  Result<std::vector<store::PendingMessageRecord>> list_open_pending_messages(
      const std::string& conversation_id) override;
  Result<store::PendingMessageRecord> update_pending_message(const std::string& client_request_id,
                                                             const records::TurnMessage& message) override;
  Result<store::PendingMessageRecord> cancel_pending_message(const std::string& client_request_id) override;
  Result<std::optional<store::ClaimedPendingMessage>> claim_next_pending_message(
      const std::string& conversation_id, const std::optional<std::string>& thread_hint) override;

 private:
  // Taken by value in the constructor and moved in, so the store keeps its own handle.
  store::Database database_;
};

}  // namespace mirevak::turns
