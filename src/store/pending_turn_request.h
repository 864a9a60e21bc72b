#pragma once
// The turn request of a pending message that is being claimed: what the turn
// supervisor needs to start that message's turn. Built inside the claim,
// before the claim writes anything, so that a message that cannot be started
// stays in the queue.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "records/turn_inputs.h"
#include "store/conversation_record.h"
#include "store/pending_messages.h"
#include "store/task_states.h"

namespace mirevak::store {

// The turn's cwd is the message's own working folder, else the
// conversation's; its model choice is the stored one, whose API key is empty
// and is resolved when the turn starts.
struct PendingTurnRequest {
  std::string taskId;
  records::AgentTurnRequest turn;
};

// Writes nothing. Fails with a Message when the conversation has no working
// folder or one of the pending message's JSON texts does not read. The
// preferred thread id, when given, wins over the conversation's stored one
// (a blank one means no thread); the message's own workflow skill wins over
// the conversation's.
Result<PendingTurnRequest> decode_pending_queue_row(const std::optional<std::string>& preferred_thread_id,
                                                    const ConversationRecord& conversation,
                                                    const PendingMessageRecord& pending, const TaskStateRecord& task);

}  // namespace mirevak::store
