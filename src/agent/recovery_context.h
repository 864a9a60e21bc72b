#pragma once
// The "# Conversation Recovery Context": a compact transcript of a
// conversation from the store, sent to a fresh agent thread when the old one
// could not be resumed. The newest messages are favoured by the budget.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace mirevak::agent {

// Removes "system-reminder", "internal-reminder" and "developer-reminder"
// blocks (tags in any letter case; an unclosed block takes the rest of the
// text), then trims.
std::string strip_reminder_blocks(std::string_view text);

// Every run of white space becomes one blank; no white space at the ends.
std::string collapse_whitespace(std::string_view text);

// At most 10 user and assistant messages within 8,000 characters, each cut
// at 1,200 characters; the message being sent now is not repeated. Nothing
// without a conversation or without messages to show.
Result<std::optional<std::string>> build_recovery_context(const std::filesystem::path& config_dir,
                                                          const std::optional<std::string>& conversation_id,
                                                          std::string_view current_prompt);

}  // namespace mirevak::agent
