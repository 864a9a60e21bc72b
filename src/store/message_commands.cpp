/*
 * Forwards each page command to one store function and hands its Result back unchanged, errors
 * included. The one decision made here is the value for an absent limit. A limit that was sent
 * goes on as it is, even when it is 0 or too large.
 */
#include "store/message_commands.h"

#include "store/messages.h"

namespace mirevak::store {

Result<std::vector<records::ProjectionMessage>> conversation_list_messages(const Database& database,
                                                                           const std::string& conversation_id) {
  return list_messages(database, conversation_id);
}

Result<MessagePage> conversation_list_message_page(const Database& database, const std::string& conversation_id,
                                                   const std::optional<records::MessageCursorRecord>& before_cursor,
                                                   std::optional<std::uint32_t> limit) {
  // An absent limit becomes 100, while a sent 0 stays 0 here and ends up as the store's minimum of
  // 20.
  return list_message_page(database, conversation_id, before_cursor, limit.value_or(kDefaultMessagePageSize));
}

Result<std::vector<std::string>> conversation_list_user_prompt_history(const Database& database,
                                                                       const std::string& conversation_id,
                                                                       std::optional<std::uint32_t> limit) {
  // With the default of 50, the store looks at up to 200 user messages.
  return list_user_prompt_history(database, conversation_id, limit.value_or(kDefaultPromptHistoryCount));
}

Result<records::ProjectionMessage> conversation_append_message(const Database& database,
                                                               const std::string& conversation_id,
                                                               const std::string& role, const std::string& content,
                                                               const std::optional<std::string>& metadata_json) {
  return append_message(database, conversation_id, role, content, metadata_json);
}

}  // namespace mirevak::store
