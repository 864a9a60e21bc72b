#pragma once
// A conversation's queue of waiting chat messages: first in, first out by
// the time each was submitted. Only a "queued" message may be edited,
// cancelled or claimed; every change re-checks that status in its UPDATE.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "records/turn_inputs.h"
#include "store/database.h"
#include "store/pending_messages.h"
#include "store/pending_turn_request.h"

namespace mirevak::store {

// The "queued" and "claimed" messages of a conversation, oldest first.
Result<std::vector<PendingMessageRecord>> list_open_pending_messages(const Database& database,
                                                                     std::string_view conversation_id);

// Replaces a queued message's contents and its user message's content and
// metadata; the message keeps its place in the queue. A model choice is
// stored without any API key it carries.
Result<PendingMessageRecord> update_pending_message(const Database& database, std::string_view client_request_id,
                                                    const records::TurnMessage& message);

// Withdraws a queued message together with its still-queued task.
Result<PendingMessageRecord> cancel_pending_message(const Database& database, std::string_view client_request_id);

struct ClaimedPendingMessage {
  PendingMessageRecord pending;  // as read back, status "claimed"
  PendingTurnRequest request;
};

// Takes the conversation's oldest queued message, marks it "claimed", moves
// its user message to the claim time (so it sorts after the turns before it)
// and resumes the conversation's queue. Nothing when no message waits.
Result<std::optional<ClaimedPendingMessage>> claim_next_pending_message(
    const Database& database, std::string_view conversation_id, const std::optional<std::string>& preferred_thread_id);

}  // namespace mirevak::store
