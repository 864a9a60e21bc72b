#pragma once
// Chat-composer drafts: at most one per project and conversation, plus one
// per project for the chat that has no conversation yet (key "__new_chat__").
// The key is not tied to the conversations table.

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "store/database.h"
#include "store/draft_record.h"

namespace mirevak::store {

inline constexpr std::string_view kNewChatDraftKey = "__new_chat__";

// The trimmed conversation id, or kNewChatDraftKey when it is absent or blank.
std::string draft_conversation_key(const std::optional<std::string>& conversation_id);

// Nothing (not an error) when there is no draft.
Result<std::optional<DraftRecord>> get_draft(const Database& database, std::string_view project_id,
                                             const std::optional<std::string>& conversation_id);

// Stores the content as given (untrimmed) and answers the stored draft; a
// blank content clears the draft and answers nothing.
Result<std::optional<DraftRecord>> save_draft(const Database& database, std::string_view project_id,
                                              const std::optional<std::string>& conversation_id,
                                              std::string_view content);

}  // namespace mirevak::store
