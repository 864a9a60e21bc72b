#pragma once
// Bodies of the page's conversation and draft commands. Each takes the
// store handle its command obtained and the command's arguments in the
// order the command reads them; texts are passed on as received and the
// store operations trim them.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "store/conversation_record.h"
#include "store/database.h"
#include "store/draft_record.h"

namespace mirevak::store {

// project_list_conversations: archived ones only when include_archived is true.
Result<std::vector<ConversationRecord>> project_list_conversations(const Database& database,
                                                                   const std::string& project_id,
                                                                   std::optional<bool> include_archived);

// conversation_create: a conversation started from one of the two workflow
// skills first binds its project to that workflow (only what the project
// lacks); a failed binding creates nothing.
Result<ConversationRecord> conversation_create(const Database& database, const std::string& project_id,
                                               const std::optional<std::string>& title,
                                               const std::optional<std::string>& workflow_skill_path);

// conversation_update
Result<ConversationRecord> conversation_update(const Database& database, const std::string& conversation_id,
                                               const std::optional<std::string>& title, std::optional<bool> pinned,
                                               std::optional<bool> archived);

// conversation_delete: true when a conversation was deleted.
Result<bool> conversation_delete(const Database& database, const std::string& conversation_id);

// conversation_fork: the new conversation.
Result<ConversationRecord> conversation_fork(const Database& database, const std::string& conversation_id);

// conversation_get_draft: nothing (null) when there is no draft.
Result<std::optional<DraftRecord>> conversation_get_draft(const Database& database, const std::string& project_id,
                                                          const std::optional<std::string>& conversation_id);

// conversation_save_draft: the stored draft, or nothing when a blank content
// cleared it.
Result<std::optional<DraftRecord>> conversation_save_draft(const Database& database, const std::string& project_id,
                                                           const std::optional<std::string>& conversation_id,
                                                           const std::string& content);

}  // namespace mirevak::store
