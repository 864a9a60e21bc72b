#pragma once
// The chat messages of a conversation (table `messages`).
//
// A conversation's messages are ordered by `created_at`, then `id`, both
// compared as plain text; the index on (conversation_id, created_at, id)
// serves that order. Every query of messages selects kMessageColumns and maps
// the row with map_message_row, so a message looks the same wherever it is
// read.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/time.h"
#include "records/chat_message.h"
#include "store/connection.h"
#include "store/database.h"

namespace mirevak::store {

inline constexpr std::string_view kMessageColumns = "id, conversation_id, role, content, metadata_json, created_at";

// One row in the order of kMessageColumns; a column that is not text fails
// the query.
records::ProjectionMessage map_message_row(Row& row);

// The message with exactly this id, on the caller's connection.
Result<std::optional<records::ProjectionMessage>> fetch_message(Connection& connection, std::string_view message_id);

// Every message of the conversation (id used as given), in conversation
// order, on the caller's connection.
Result<std::vector<records::ProjectionMessage>> fetch_conversation_messages(Connection& connection,
                                                                            std::string_view conversation_id);

// Every message of the conversation (id used as given), in conversation order.
Result<std::vector<records::ProjectionMessage>> list_messages(const Database& database,
                                                              std::string_view conversation_id);

// Stores a new message with a fresh "message-…" id and answers it as stored.
Result<records::ProjectionMessage> append_message(const Database& database, std::string_view conversation_id,
                                                  std::string_view role, std::string_view content,
                                                  const std::optional<std::string>& metadata_json,
                                                  const base::Clock& clock = base::system_clock());

// Stores a message under the caller's id: inserts it, or updates role,
// content and metadata of the same conversation's message with that id.
Result<records::ProjectionMessage> save_message(const Database& database, std::string_view message_id,
                                                std::string_view conversation_id, std::string_view role,
                                                std::string_view content,
                                                const std::optional<std::string>& metadata_json,
                                                const base::Clock& clock = base::system_clock());

}  // namespace mirevak::store
