#pragma once
// The end of an agent turn, written in one transaction: the turn's final
// messages, its final projection, its terminal status, and the conversation's
// queue paused unless the turn succeeded.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "store/database.h"
#include "store/task_states.h"

namespace mirevak::store {

// A final message under the id the turn supervisor gave it. Its values are
// stored as given; only the checks look at them trimmed.
struct StableMessage {
  std::string id;
  std::string role;
  std::string content;
  std::string metadata_json;
  std::string created_at;
};

struct CodexTurnFinalization {
  std::string task_id;
  std::string conversation_id;
  std::vector<StableMessage> messages;  // stored in this order
  std::string status;                   // "succeeded", "failed", "cancelled" or "interrupted"
  std::string projection_json;
  std::optional<std::string> stable_assistant_message_id;  // required for "succeeded"
  std::int64_t snapshot_seq = 0;
};

// Moves a task from "finalizing" to its terminal status (repeating the same
// finalisation is accepted) and answers the task row afterwards. Input is
// checked before the database is touched; any failure writes nothing.
Result<TaskStateRecord> finalize_codex_turn(const Database& database, const CodexTurnFinalization& finalization);

}  // namespace mirevak::store
