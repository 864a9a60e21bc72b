// Admission of a chat message: stored with its task (and, when the
// conversation is busy, its pending message) in one store transaction, and
// started at once when this call reserved the idle conversation.

#include "base/text.h"
#include "store/store_refusals.h"
#include "turns/final_projection.h"
#include "turns/supervisor_core.h"
#include "turns/turn_supervisor.h"

namespace mirevak::turns {

using namespace detail;

asio::awaitable<Result<store::CodexSubmitOutcome>> TurnSupervisor::submit_turn(records::CodexTurnSubmitInput input,
                                                                               records::AgentAccess access) {
  auto core = core_;
  const std::string conversation_id(base::trim_unicode(input.conversationId));
  if (conversation_id.empty()) co_return fail(AppError::message(std::string(store::kConversationIdEmptyText)));
  input.conversationId = conversation_id;
  const records::CodexTurnSubmitInput submission = std::move(input);
  AgentTurnRequest request;
  static_cast<records::TurnRequest&>(request) = submission;
  request.access = access;

  bool busy = false;
  {
    std::lock_guard lock(core->mutex);
    busy = core->state.is_busy(conversation_id);
    if (!busy) core->state.reservations.insert_or_assign(conversation_id, make_cancellation_signal());
    ++core->state.submissions_in_flight[conversation_id];
  }
  const bool owns_reservation = !busy;
  auto release = [&] {
    std::lock_guard lock(core->mutex);
    core->state.reservations.erase(conversation_id);
  };

  // The message is stored and, when this call starts it, its task marked
  // "queued" in one visit to the store: the answer waits for both, and each
  // visit to the blocking pool is a thread hand-over.
  Result<store::CodexSubmitOutcome> outcome = fail(AppError::message(""));
  std::optional<Result<store::TaskStateRecord>> queued;
  auto job = [&] {
    outcome = core->ports.store->submit_codex_message(submission, busy);
    if (!owns_reservation || !outcome || outcome->disposition != store::kDispositionAccepted ||
        is_terminal_status(outcome->task.status))
      return;
    queued = core->ports.store->upsert_task_state(conversation_id, outcome->task.task_id, "queued", 0, std::nullopt,
                                                  std::nullopt);
  };
  if (auto ran = co_await run_store_job(*core, job); !ran) outcome = fail(std::move(ran.error()));
  {
    std::lock_guard lock(core->mutex);
    auto it = core->state.submissions_in_flight.find(conversation_id);
    if (it != core->state.submissions_in_flight.end() && it->second-- <= 1) core->state.submissions_in_flight.erase(it);
    const auto version = core->state_version.get();
    core->state_version.send(version == UINT64_MAX ? version : version + 1);
  }
  if (!outcome) {
    if (owns_reservation) release();
    co_return outcome;
  }
  if (!owns_reservation) co_return outcome;
  if (!queued) {
    release();
    co_return outcome;
  }
  if (!*queued) {
    release();
    co_return fail(std::move(queued->error()));
  }
  outcome->task = std::move(**queued);

  CancellationSignal cancel;
  {
    std::lock_guard lock(core->mutex);
    auto it = core->state.reservations.find(conversation_id);
    if (it == core->state.reservations.end())
      co_return fail(AppError::message("Codex submission lost managed reservation"));
    cancel = std::move(it->second);
    core->state.reservations.erase(it);
    const std::string client_request_id(base::trim_unicode(submission.clientRequestId));
    activate_turn(*core, outcome->task.task_id, conversation_id, client_request_id, outcome->user_message.id, cancel);
  }
  spawn_checkpoint_timer(core, conversation_id, outcome->task.task_id, kCheckpointInterval);
  spawn_turn_tasks(core, conversation_id, outcome->task.task_id, std::move(request), std::move(cancel));
  co_return outcome;
}

}  // namespace mirevak::turns
