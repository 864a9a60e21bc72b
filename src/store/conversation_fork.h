#pragma once
// Forking a conversation: a new conversation of the same project with a copy
// of every message, not bound to the source's agent thread.

#include <string_view>

#include "base/error.h"
#include "base/time.h"
#include "store/conversation_record.h"
#include "store/database.h"

namespace mirevak::store {

// The copy is titled "<source title> (fork)" and keeps the source's
// workflow skill path and last message time; it starts unpinned, unarchived
// and unbound. Messages keep role, content, metadata and creation time under
// new ids; drafts, task states, snapshots and pending messages are not
// copied. All of it is written in one transaction.
Result<ConversationRecord> fork_conversation(const Database& database, std::string_view conversation_id,
                                             const base::Clock& clock = base::system_clock());

}  // namespace mirevak::store
