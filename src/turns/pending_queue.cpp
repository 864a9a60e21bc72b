// The conversation's pending queue seen from the supervisor: resuming it
// (after a successful turn, or when the page asks), editing or withdrawing a
// waiting message, and cancelling a conversation's turn.

#include "base/text.h"
#include "store/store_refusals.h"
#include "turns/supervisor_core.h"
#include "turns/turn_supervisor.h"

namespace mirevak::turns {

namespace detail {

namespace {

constexpr std::string_view kLostReservation = "pending activation lost conversation reservation";

}  // namespace

// The caller must have put a reservation for the conversation in the state first; it keeps a
// second resume out while the mutex is free. A returned message is the one whose turn was started,
// and an empty success means that the queue had nothing left and is now unpaused.
asio::awaitable<Result<std::optional<store::PendingMessageRecord>>> resume_pending_queue(
    Core core, std::string conversation_id, std::optional<std::string> thread_hint) {
  // Subscribed before the first claim, so that the wait below also covers changes made while the
  // store is being asked.
  auto versions = core->state_version.subscribe();
  auto drop_reservation = [&] {
    std::lock_guard lock(core->mutex);
    core->state.reservations.erase(conversation_id);
  };
  for (;;) {
    // Read before the claim: if the version differs later, an empty answer from the store may
    // already be out of date.
    const auto observed = core->state_version.get();
    Result<std::optional<store::ClaimedPendingMessage>> claimed = std::nullopt;
    auto claim = [&] { claimed = core->ports.store->claim_next_pending_message(conversation_id, thread_hint); };
    // The job can fail to run, or run and get a refusal from the store; both end up as the error
    // in `claimed`.
    if (auto ran = co_await run_store_job(*core, claim); !ran) claimed = fail(std::move(ran.error()));
    if (!claimed) {
      drop_reservation();
      co_return fail(std::move(claimed.error()));
    }

    if (auto& message = *claimed) {
      CancellationSignal cancel;
      {
        std::lock_guard lock(core->mutex);
        auto& state = core->state;
        auto reservation = state.reservations.find(conversation_id);
        // The mutex was free during the store job, so the state is checked again: a conversation
        // may have only one active turn.
        if (state.active_turns.contains(conversation_id) || reservation == state.reservations.end()) {
          state.reservations.erase(conversation_id);
          co_return fail(AppError::message(std::string(kLostReservation)));
        }
        // The reservation's signal becomes the turn's own, so a cancel sent while the message was
        // being claimed still reaches the run. Reservation and turn change places under one lock,
        // which leaves no moment when the conversation looks idle.
        cancel = std::move(reservation->second);
        state.reservations.erase(reservation);
        activate_turn(*core, message->request.taskId, conversation_id, message->pending.client_request_id,
                      message->pending.message_id, cancel);
        state.paused_queues.erase(conversation_id);
      }
      spawn_checkpoint_timer(core, conversation_id, message->request.taskId, kCheckpointInterval);
      spawn_turn_tasks(core, conversation_id, message->request.taskId, std::move(message->request.turn),
                       std::move(cancel));
      co_return std::optional<store::PendingMessageRecord>(std::move(message->pending));
    }

    // The queue is empty: unpause it, unless a submission is still storing
    // a message that is about to land in it.
    enum class Next { Unpause, Wait, Retry } next = Next::Unpause;
    {
      std::lock_guard lock(core->mutex);
      if (!core->state.reservations.contains(conversation_id))
        co_return fail(AppError::message(std::string(kLostReservation)));
      // A submission in flight is tested first, because claiming again at once would probably find
      // the queue still empty; a changed version alone is reason enough to claim again.
      if (core->state.submissions_in_flight.contains(conversation_id))
        next = Next::Wait;
      else if (core->state_version.get() != observed)
        next = Next::Retry;
    }
    if (next == Next::Wait) {
      if (!co_await versions.changed())
        co_return fail(AppError::message("pending submission completion channel closed"));
      continue;
    }
    if (next == Next::Retry) continue;

    // The store is unpaused before memory, so a failed write leaves paused_queues untouched.
    Status unpaused;
    auto unpause = [&] { unpaused = core->ports.store->set_queue_paused(conversation_id, false); };
    if (auto ran = co_await run_store_job(*core, unpause); !ran) unpaused = fail(std::move(ran.error()));
    if (!unpaused) {
      drop_reservation();
      co_return fail(std::move(unpaused.error()));
    }
    {
      std::lock_guard lock(core->mutex);
      auto& state = core->state;
      if (!state.reservations.contains(conversation_id))
        co_return fail(AppError::message(std::string(kLostReservation)));
      // The same test once more, since the store write gave others time to act. With version 7
      // observed and 8 found now, the loop claims again instead of reporting an empty queue.
      if (state.submissions_in_flight.contains(conversation_id) || core->state_version.get() != observed) continue;
      state.reservations.erase(conversation_id);
      state.paused_queues.erase(conversation_id);
    }
    co_return std::optional<store::PendingMessageRecord>();
  }
}

}  // namespace detail

using namespace detail;

asio::awaitable<Result<std::optional<store::PendingMessageRecord>>> TurnSupervisor::resume_queue(
    std::string conversation_id) {
  const std::string id(base::trim_unicode(conversation_id));
  if (id.empty()) co_return fail(AppError::message(std::string(store::kConversationIdEmptyText)));
  {
    std::lock_guard lock(core_->mutex);
    auto& state = core_->state;
    // A running turn, a resume already under way and a queue that is not paused all give an empty
    // success, the same answer as a queue found empty.
    if (state.active_turns.contains(id) || state.reservations.contains(id) || !state.paused_queues.contains(id))
      co_return std::optional<store::PendingMessageRecord>();
    // Made under the same lock as the test above, so of two simultaneous calls only one goes on.
    state.reservations.insert_or_assign(id, make_cancellation_signal());
  }
  co_return co_await resume_pending_queue(core_, id, std::nullopt);
}

// True means that a stop signal was sent, not that the turn has ended. A conversation still
// waiting for its turn to start is cancelled through its reservation.
bool TurnSupervisor::cancel_conversation_turn(std::string_view conversation_id) {
  const std::string id(base::trim_unicode(conversation_id));
  if (id.empty()) return false;
  CancellationSignal signal;
  {
    std::lock_guard lock(core_->mutex);
    auto& state = core_->state;
    // A closed turn's run has ended and its outcome is being written: there
    // is nothing left to stop, though it stays listed until its final event
    // has been published.
    if (auto turn = state.active_turns.find(id); turn != state.active_turns.end()) {
      if (!turn->second.closed) signal = turn->second.cancel;
    } else if (auto reserved = state.reservations.find(id); reserved != state.reservations.end())
      signal = reserved->second;
  }
  if (!signal) return false;
  // Sent after the mutex is released, so code woken by the signal is free to take it.
  signal->send(true);
  return true;
}

asio::awaitable<Result<store::PendingMessageRecord>> TurnSupervisor::update_queued_message(
    std::string client_request_id, records::TurnMessage message) {
  // Only a starting value: the job overwrites it with the store's answer, and if the job cannot
  // run its own error is returned instead.
  Result<store::PendingMessageRecord> updated = fail(AppError::message(""));
  auto job = [&] { updated = core_->ports.store->update_pending_message(client_request_id, message); };
  if (auto ran = co_await run_store_job(*core_, job); !ran) co_return fail(std::move(ran.error()));
  co_return updated;
}

asio::awaitable<Result<store::PendingMessageRecord>> TurnSupervisor::cancel_queued_message(
    std::string client_request_id) {
  // Replaced by the store's answer in the same way as in update_queued_message.
  Result<store::PendingMessageRecord> cancelled = fail(AppError::message(""));
  auto job = [&] { cancelled = core_->ports.store->cancel_pending_message(client_request_id); };
  if (auto ran = co_await run_store_job(*core_, job); !ran) co_return fail(std::move(ran.error()));
  co_return cancelled;
}

}  // namespace mirevak::turns
