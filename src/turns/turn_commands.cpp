/*
 * Carries out the page's turn commands by checking for a supervisor and passing the request on to
 * it. Without one, the commands fail with the same error, except for cancelling, which can still
 * reach the agent client's own requests.
 */
#include "turns/turn_commands.h"

#include "base/text.h"
#include "records/record.h"

namespace mirevak::turns {

namespace {

AppError not_started() { return AppError::message("TurnSupervisor is not started"); }

}  // namespace

asio::awaitable<Result<TurnSubmitResult>> codex_turn_submit(SupervisorRef supervisor,
                                                            records::CodexTurnSubmitInput input) {
  if (!supervisor) co_return fail(not_started());
  auto outcome = co_await supervisor->submit_turn(std::move(input));
  if (!outcome) co_return fail(std::move(outcome.error()));
  // Narrows the outcome to what the page needs: of the task, only its id is passed on.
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
  // The id is moved out first, as the remaining input is then given away as its TurnMessage base
  // part, which does not include it.
  std::string client_request_id = std::move(input.clientRequestId);
  co_return co_await supervisor->update_queued_message(std::move(client_request_id),
                                                       std::move(static_cast<records::TurnMessage&>(input)));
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

// Tries the supervised turn first and the one-shot requests only when that cancelled nothing.
// False means there was nothing to stop, not an error.
asio::awaitable<Result<bool>> codex_cancel_conversation(SupervisorRef supervisor, AgentRequestCanceller agent_requests,
                                                        std::string conversation_id) {
  const std::string id(base::trim_unicode(conversation_id));
  // An id of nothing but blanks names no conversation.
  if (id.empty()) co_return false;
  // A missing supervisor is no failure here; the canceller below still gets its chance.
  if (supervisor && supervisor->cancel_conversation_turn(id)) co_return true;
  // Calling an empty std::function would throw, so a missing canceller answers false.
  if (!agent_requests) co_return false;
  co_return agent_requests(id);
}

}  // namespace mirevak::turns
