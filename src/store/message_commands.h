#pragma once
// Bodies of the page's message commands. Each takes the handle the command
// obtained and the arguments as the page sent them (absent optionals give
// the defaults); trimming, checks and clamping are the store's.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/chat_message.h"
#include "records/turn_inputs.h"
#include "store/database.h"
#include "store/message_pages.h"

namespace mirevak::store {

inline constexpr std::uint32_t kDefaultMessagePageSize = 100;
inline constexpr std::uint32_t kDefaultPromptHistoryCount = 50;

// conversation_list_messages: conversationId
Result<std::vector<records::ProjectionMessage>> conversation_list_messages(const Database& database,
                                                                           const std::string& conversation_id);

// conversation_list_message_page: conversationId, beforeCursor?, limit? (100)
Result<MessagePage> conversation_list_message_page(const Database& database, const std::string& conversation_id,
                                                   const std::optional<records::MessageCursorRecord>& before_cursor,
                                                   std::optional<std::uint32_t> limit);

// conversation_list_user_prompt_history: conversationId, limit? (50)
Result<std::vector<std::string>> conversation_list_user_prompt_history(const Database& database,
                                                                       const std::string& conversation_id,
                                                                       std::optional<std::uint32_t> limit);

// conversation_append_message: conversationId, role, content, metadataJson?
Result<records::ProjectionMessage> conversation_append_message(const Database& database,
                                                               const std::string& conversation_id,
                                                               const std::string& role, const std::string& content,
                                                               const std::optional<std::string>& metadata_json);

}  // namespace mirevak::store
