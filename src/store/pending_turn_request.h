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

struct PendingTurnRequest {
  std::string taskId;
  std::string conversationId;
  std::string cwd;  // the message's own working folder, else the conversation's
  std::string content;
  std::vector<records::CodexChatAttachment> attachments;
  std::vector<records::CodexSkillReference> selectedSkills;
  // The stored model choice; its API key is empty and is resolved when the
  // turn starts.
  std::optional<records::CodexSelectedModelConfig> modelConfig;
  std::optional<std::string> model;
  std::optional<std::string> threadId;
  std::optional<std::string> workflowSkillPath;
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
