/*
 * Turns the stored row of a waiting message into the request that starts its turn, filling gaps
 * from its conversation. Whatever can fail runs first, in the order working folder, attachments,
 * skills, model choice, so the first fault decides the error. The request is put together only
 * after that, from values already decoded.
 */
#include "store/pending_turn_request.h"

#include "store/text_fields.h"

namespace mirevak::store {

namespace {

// An absent text and a JSON null both succeed with an empty choice; only a text that does not read
// is an error.
Result<std::optional<records::CodexSelectedModelConfig>> read_model_config(const std::optional<std::string>& text) {
  using Config = std::optional<records::CodexSelectedModelConfig>;
  auto failed = [](const json::Error& error) {
    return fail(AppError::message("pending model config deserialize failed: " + error.text()));
  };
  if (!text) return Config();
  // The stored text "null" is a row without a model choice.
  auto node = json::parse_node(*text);
  if (!node) return failed(node.error());
  if (node->is_null()) return Config();
  auto config = records::model_config_from_stored_text(*text);
  if (!config) return failed(config.error());
  return Config(std::move(*config));
}

}  // namespace

Result<PendingTurnRequest> decode_pending_queue_row(const std::optional<std::string>& preferred_thread_id,
                                                    const ConversationRecord& conversation,
                                                    const PendingMessageRecord& pending, const TaskStateRecord& task) {
  // A blank folder counts as absent, so a message whose cwd is all spaces falls through to the
  // conversation's.
  auto cwd = optional_text(pending.cwd);
  if (!cwd) cwd = optional_text(conversation.codexCwd);
  if (!cwd) return fail(AppError::message("pending queue conversation is missing codex cwd"));

  auto attachments = records::from_text<std::vector<records::CodexChatAttachment>>(pending.attachments_json);
  if (!attachments)
    return fail(AppError::message("pending attachments deserialize failed: " + attachments.error().text()));
  auto skills = records::from_text<std::vector<records::CodexSkillReference>>(pending.selected_skills_json);
  if (!skills) return fail(AppError::message("pending skills deserialize failed: " + skills.error().text()));
  auto model_config = MV_TRY(read_model_config(pending.model_config_json));

  PendingTurnRequest request{.taskId = task.task_id};
  records::AgentTurnRequest& turn = request.turn;
  turn.content = pending.content;
  turn.attachments = std::move(*attachments);
  turn.selectedSkills = std::move(*skills);
  turn.modelConfig = std::move(model_config);
  turn.model = pending.model;
  // Presence alone decides here: a present but blank path of the message still wins.
  turn.workflowSkillPath = pending.workflow_skill_path ? pending.workflow_skill_path : conversation.workflowSkillPath;
  turn.conversationId = pending.conversation_id;
  turn.cwd = std::move(*cwd);
  // The choice comes before the blank test, unlike for cwd above: a blank preferred id with "t1"
  // stored gives no thread, not "t1".
  turn.threadId = optional_text(preferred_thread_id ? preferred_thread_id : conversation.codexThreadId);
  return request;
}

}  // namespace mirevak::store
