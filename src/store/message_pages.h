#pragma once
// Paging backwards through a conversation, and the user's recent prompts.
//
// A page holds the newest messages before a cursor, oldest first. A page
// never starts inside an agent task: when its oldest message belongs to a
// task, the page reaches back to the task's first message and takes in
// every message from there on, those of other tasks included, so that the
// next older page, which ends at the new cursor, leaves nothing out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/chat_message.h"
#include "records/turn_inputs.h"
#include "store/database.h"

namespace mirevak::store {

struct MessagePage {
  std::vector<records::ProjectionMessage> messages;          // oldest first
  std::optional<records::MessageCursorRecord> beforeCursor;  // the oldest message on the page; none when empty
  bool hasMore = false;                                      // an older message exists
  std::optional<std::int64_t> totalCount;                    // the conversation's messages, only without a cursor
};

// Page sizes below 20 ask for 20, sizes above 200 for 200.
inline constexpr std::uint32_t kMinPageSize = 20;
inline constexpr std::uint32_t kMaxPageSize = 200;
inline constexpr std::uint32_t kMaxPromptHistory = 200;

Result<MessagePage> list_message_page(const Database& database, std::string_view conversation_id,
                                      const std::optional<records::MessageCursorRecord>& before_cursor,
                                      std::uint32_t page_size);

// The trimmed, non-blank texts of the newest user messages that are not
// approval answers, at most `count` (1..200), oldest first. Only the newest
// 4 × count user messages are looked at.
Result<std::vector<std::string>> list_user_prompt_history(const Database& database, std::string_view conversation_id,
                                                          std::uint32_t count);

}  // namespace mirevak::store

namespace mirevak::records {

template <>
struct RecordInfo<store::MessagePage> {
  using T = store::MessagePage;
  static constexpr std::string_view name = "MessagePage";
  static constexpr auto fields = std::tuple{
      required("messages", &T::messages),
      optional("beforeCursor", &T::beforeCursor),
      required("hasMore", &T::hasMore),
      optional("totalCount", &T::totalCount),
  };
};

}  // namespace mirevak::records
