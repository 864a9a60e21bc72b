#pragma once
// The conversations table: creating, reading, listing, renaming, pinning,
// archiving and deleting conversations, the agent thread a conversation is
// bound to and the flag that pauses its pending-message queue. Forking is in
// conversation_fork.h.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "store/connection.h"
#include "store/conversation_record.h"
#include "store/database.h"
#include "store/operation_start.h"

namespace mirevak::store {

// The columns every conversation query selects, in the order
// map_conversation_row reads.
inline constexpr std::string_view kConversationColumns =
    "id, project_id, title, created_at, updated_at, last_message_at, pinned, archived, workflow_skill_path,"
    " codex_thread_id, codex_status, codex_cwd, codex_model_json, codex_last_resume_at, codex_recovery_error";

// The title of a conversation created without a usable one.
inline constexpr std::string_view kDefaultConversationTitle = "New chat";

ConversationRecord map_conversation_row(Row& row);

// On a connection (or open transaction) the caller holds; the id is used as given.
Result<std::optional<ConversationRecord>> fetch_conversation(Connection& connection, std::string_view conversation_id);

// Begins a write transaction and reads the conversation (id used as given)
// inside it; InvalidInput kConversationMissingText for an unknown one.
Result<LockedRow<ConversationRecord>> begin_with_conversation(Connection& connection,
                                                              const std::string& conversation_id);

// Nothing (not an error) for an unknown id.
Result<std::optional<ConversationRecord>> get_conversation(const Database& database, std::string_view conversation_id);

// Pinned first, then by latest message (or latest change), then newest.
// The project id is used as given; an unknown one lists nothing.
Result<std::vector<ConversationRecord>> list_conversations(const Database& database, std::string_view project_id,
                                                           bool include_archived);

Result<ConversationRecord> create_conversation(const Database& database, std::string_view project_id,
                                               const std::optional<std::string>& title,
                                               const std::optional<std::string>& workflow_skill_path);

// Absent values (and a blank title) keep the stored ones; updated_at always moves.
Result<ConversationRecord> update_conversation(const Database& database, std::string_view conversation_id,
                                               const std::optional<std::string>& title, std::optional<bool> pinned,
                                               std::optional<bool> archived);

// Removes the conversation's drafts (in every project) and the conversation
// with its messages, task states, snapshots and pending messages. True when
// a conversation was deleted; an unknown id is no error.
Result<bool> delete_conversation(const Database& database, std::string_view conversation_id);

// Records the agent thread a conversation is bound to. An absent working
// folder or model keeps the stored one; an absent recovery error clears it.
Result<ConversationRecord> bind_codex_thread(const Database& database, std::string_view conversation_id,
                                             std::string_view thread_id, std::string_view status,
                                             const std::optional<std::string>& cwd,
                                             const std::optional<std::string>& model_json,
                                             const std::optional<std::string>& recovery_error);

Status set_queue_paused(const Database& database, std::string_view conversation_id, bool paused);

// Ascending by id.
Result<std::vector<std::string>> list_paused_conversation_ids(const Database& database);

// The trimmed conversation id, or InvalidInput kConversationIdEmptyText.
Result<std::string> required_conversation_id(std::string_view conversation_id);

}  // namespace mirevak::store
