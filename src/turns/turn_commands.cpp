#include "turns/turn_commands.h"

#include <fmt/format.h>

#include "base/text.h"
#include "records/record.h"

namespace mirevak::turns {

namespace {

// The message's extras as the JSON texts the store keeps.
struct SerializedExtras {
  std::string attachments;
  std::string skills;
};

Result<SerializedExtras> serialize_extras(const std::vector<records::CodexChatAttachment>& attachments,
                                          const std::vector<records::CodexSkillReference>& skills) {
  SerializedExtras out;
  try {
    out.attachments = records::to_compact(attachments);
  } catch (const std::exception& e) {
    return fail(AppError::message(fmt::format("Codex attachments serialize failed: {}", e.what())));
  }
  try {
    out.skills = records::to_compact(skills);
  } catch (const std::exception& e) {
    return fail(AppError::message(fmt::format("Codex selected skills serialize failed: {}", e.what())));
  }
  return out;
}

AppError not_started() { return AppError::message("TurnSupervisor is not started"); }

}  // namespace

asio::awaitable<Result<TurnSubmitResult>> codex_turn_submit(SupervisorRef supervisor,
                                                            records::CodexTurnSubmitInput input) {
  if (!supervisor) co_return fail(not_started());
  auto extras = serialize_extras(input.attachments, input.selectedSkills);
  if (!extras) co_return fail(std::move(extras.error()));
  store::CodexSubmitRequest submission;
  submission.conversation_id = input.conversationId;
  submission.content = input.content;
  submission.attachments_json = std::move(extras->attachments);
  submission.selected_skills_json = std::move(extras->skills);
  submission.client_request_id = input.clientRequestId;
  submission.model = input.model;
  // The store keeps the model choice without its API key.
  submission.model_config = input.modelConfig;
  submission.workflow_skill_path = input.workflowSkillPath;
  submission.cwd = input.cwd;
  AgentTurnRequest request{input.conversationId,
                           input.cwd,
                           input.content,
                           std::move(input.attachments),
                           std::move(input.selectedSkills),
                           std::move(input.modelConfig),
                           std::move(input.model),
                           std::nullopt,
                           std::move(input.workflowSkillPath)};
  auto outcome = co_await supervisor->submit_turn(std::move(submission), std::move(request));
  if (!outcome) co_return fail(std::move(outcome.error()));
  co_return TurnSubmitResult{outcome->disposition, outcome->task.task_id, outcome->user_message,
                             outcome->pending_message};
}

asio::awaitable<Result<ConversationTurnSnapshot>> codex_turn_snapshot(SupervisorRef supervisor,
                                                                      std::string conversation_id) {
  if (!supervisor) co_return fail(not_started());
  co_return co_await supervisor->load_terminal_snapshot(std::move(conversation_id));
}

asio::awaitable<Result<store::PendingMessageRecord>> codex_pending_message_update(
    SupervisorRef supervisor, records::CodexPendingMessageUpdateInput input) {
  if (!supervisor) co_return fail(not_started());
  auto extras = serialize_extras(input.attachments, input.selectedSkills);
  if (!extras) co_return fail(std::move(extras.error()));
  std::optional<std::string> model_config;
  if (input.modelConfig) model_config = records::model_config_to_stored_text(*input.modelConfig);
  co_return co_await supervisor->update_queued_message(
      input.clientRequestId, input.content, std::move(extras->attachments), input.model, std::move(model_config),
      input.workflowSkillPath, std::move(extras->skills));
}

asio::awaitable<Result<store::PendingMessageRecord>> codex_pending_message_cancel(SupervisorRef supervisor,
                                                                                  std::string client_request_id) {
  if (!supervisor) co_return fail(not_started());
  co_return co_await supervisor->cancel_queued_message(std::move(client_request_id));
}

asio::awaitable<Result<std::optional<store::PendingMessageRecord>>> codex_pending_queue_resume(
    SupervisorRef supervisor, std::string conversation_id) {
  if (!supervisor) co_return fail(not_started());
  co_return co_await supervisor->resume_queue(std::move(conversation_id));
}

asio::awaitable<Result<bool>> codex_cancel_conversation(SupervisorRef supervisor, AgentRequestCanceller agent_requests,
                                                        std::string conversation_id) {
  const std::string id(base::trim_unicode(conversation_id));
  if (id.empty()) co_return false;
  if (supervisor && supervisor->cancel_conversation_turn(id)) co_return true;
  if (!agent_requests) co_return false;
  co_return agent_requests(id);
}

}  // namespace mirevak::turns
