// The end of a supervised turn: the final status, the wait for checkpoints
// still being written, the final projection stored with its messages, the
// remaining events and "mirevak/codex/turnFinalized" published, and then the
// queue paused or its next message started.

#include <fmt/format.h>

#include <vector>

#include "base/text.h"
#include "turns/final_projection.h"
#include "turns/supervisor_core.h"

namespace mirevak::turns::detail {

namespace {

enum class WriteEnd { Stored, TurnGone, Abandoned };

struct WriteOutcome {
  WriteEnd end = WriteEnd::Stored;
  std::uint64_t duration_ms = 0;  // of the last attempt
};

// The finalisation writes in order, in one visit to the store under the
// persistence lock (each visit is a thread hand-over); a failed write is
// retried, from itself, until it is stored. A failure that cannot heal (the
// conversation has left the store) ends the retries after one log line.
asio::awaitable<WriteOutcome> write_with_retries(Core core, std::string conversation_id, std::string task_id,
                                                 std::vector<std::function<Status()>> writes) {
  std::size_t next = 0;
  for (;;) {
    const auto started = core->ports.clock->steady_now();
    Status result;
    {
      auto held = co_await core->persistence_lock.lock();
      auto job = [&] {
        for (; next < writes.size(); ++next)
          if (result = writes[next](); !result) return;
      };
      if (auto ran = co_await run_store_job(*core, job); !ran) result = fail(std::move(ran.error()));
    }
    const auto duration = elapsed_ms(started, core->ports.clock->steady_now());
    if (result) co_return WriteOutcome{WriteEnd::Stored, duration};

    const bool gone = co_await conversation_gone(*core, conversation_id);
    std::uint64_t before = 0;
    std::string line;
    {
      std::lock_guard lock(core->mutex);
      ActiveTurn* turn = core->state.turn_of(conversation_id, task_id);
      if (!turn) co_return WriteOutcome{WriteEnd::TurnGone, duration};
      before = turn->finalizeRetryCount++;
      if (gone) {
        turn->storeGone = true;
        line = fmt::format("finalize-abandoned taskId={} error={}", task_id, result.error().display());
      } else {
        line = format_turn_log("finalize-failed", *turn, turn->finalizeRetryCount, duration);
      }
    }
    core->log(line);
    if (gone) co_return WriteOutcome{WriteEnd::Abandoned, duration};
    co_await core->ports.backoff->sleep(kWriteBackoff[std::min<std::uint64_t>(before, 2)]);
  }
}

std::string final_status(bool cancelled, const std::string& projection_status, const Result<AgentTurnOutcome>& result) {
  if (cancelled) return std::string(kStatusCancelled);
  if (is_terminal_status(projection_status)) return projection_status;
  if (!result) return std::string(kStatusInterrupted);
  if (result->error) return std::string(kStatusFailed);
  return std::string(kStatusSucceeded);
}

}  // namespace

asio::awaitable<void> finalize_turn(Core core, std::string conversation_id, std::string task_id,
                                    Result<AgentTurnOutcome> result) {
  // The final status.
  std::string status;
  {
    std::lock_guard lock(core->mutex);
    auto it = core->state.active_turns.find(conversation_id);
    if (it == core->state.active_turns.end()) co_return;
    status = final_status(it->second.cancel && it->second.cancel->get(), it->second.projection.status, result);
  }
  const bool succeeded = status == kStatusSucceeded;

  // Enter "finalizing": no new checkpoints, and a retry wait ends now.
  std::uint64_t noted_generation = 0;
  std::optional<base::Watch<std::uint64_t>::Subscriber> acks;
  {
    std::lock_guard lock(core->mutex);
    ActiveTurn* turn = core->state.turn_of(conversation_id, task_id);
    if (!turn || turn->finalizing) co_return;
    turn->finalizing = true;
    auto& projection = turn->projection;
    projection.status = "finalizing";
    // A run that ended in error says why, unless the agent already did.
    if (!projection.errorMessage || base::is_blank(*projection.errorMessage)) {
      if (!result)
        projection.errorMessage = result.error().display();
      else if (result->error && !base::is_blank(*result->error))
        projection.errorMessage = result->error;
    }
    if (result) {
      if (projection.assistantText.empty() && !result->assistantText.empty()) {
        projection.assistantText = result->assistantText;
        projection.reducerState.assistantStreamState.text = result->assistantText;
      }
      if (!projection.threadId) projection.threadId = result->threadId;
      if (!projection.turnId) projection.turnId = result->turnId;
    }
    noted_generation = turn->checkpointGeneration;
    acks.emplace(turn->checkpointAcks->subscribe());
    turn->checkpointWakeup->request_stop();
  }

  // Wait for the checkpoints in flight, then close the turn.
  records::TurnProjection snapshot;
  for (;;) {
    {
      std::lock_guard lock(core->mutex);
      ActiveTurn* turn = core->state.turn_of(conversation_id, task_id);
      if (!turn) co_return;
      if (turn->checkpointGeneration == noted_generation && turn->acknowledgedGeneration >= noted_generation &&
          !turn->checkpointInFlight) {
        snapshot = turn->projection;
        turn->closed = true;
        turn->closedSeq = snapshot.eventSeq;
        break;
      }
    }
    if (!co_await acks->changed()) co_return;
  }

  auto finalized = finalize_turn_projection(snapshot, status, core->now_millis());
  if (!finalized) {
    core->log(fmt::format("finalize-prepare-failed taskId={} error={}", task_id, finalized.error().display()));
    co_return;
  }

  // Store "finalizing", then the end of the turn.
  auto store = core->ports.store;
  std::function<Status()> mark = [store, conversation_id, task_id, snapshot]() -> Status {
    MV_TRY(store->upsert_task_state(conversation_id, task_id, "finalizing", to_i64(snapshot.eventSeq),
                                    snapshot.threadId, snapshot.turnId));
    return {};
  };
  auto record = finalized->record;
  std::function<Status()> finish = [store, record]() -> Status {
    MV_TRY(store->finalize_codex_turn(record));
    return {};
  };
  std::vector<std::function<Status()>> writes;
  writes.push_back(std::move(mark));
  writes.push_back(std::move(finish));
  bool storeGone = false;
  {
    std::lock_guard lock(core->mutex);
    if (ActiveTurn* turn = core->state.turn_of(conversation_id, task_id)) storeGone = turn->storeGone;
  }
  WriteOutcome written{storeGone ? WriteEnd::Abandoned : WriteEnd::Stored, 0};
  if (storeGone)
    core->log(
        fmt::format("finalize-abandoned taskId={} error=conversation {} no longer exists", task_id, conversation_id));
  else
    written = co_await write_with_retries(core, conversation_id, task_id, std::move(writes));
  if (written.end == WriteEnd::TurnGone) co_return;
  const bool abandoned = written.end == WriteEnd::Abandoned;

  // Update memory and publish what is left, the finalized event last.
  auto done = std::make_shared<base::Notify>();
  bool start_drainer = false;
  std::string line;
  {
    std::lock_guard lock(core->mutex);
    ActiveTurn* turn = core->state.turn_of(conversation_id, task_id);
    const auto fin_seq = finalized->event.eventSeq;
    if (!turn || turn->checkpointInFlight || turn->checkpointGeneration != noted_generation ||
        turn->acknowledgedGeneration < noted_generation || !turn->closed || turn->closedSeq != snapshot.eventSeq ||
        turn->projection.eventSeq != snapshot.eventSeq || turn->nextEventSeq != fin_seq)
      co_return;
    const auto published_before = turn->publishedSeq;
    std::vector<TurnEvent> publish;
    for (auto& event : turn->eventTail)
      if (event.eventSeq > published_before && event.eventSeq <= snapshot.eventSeq) publish.push_back(std::move(event));
    turn->projection = finalized->projection;
    turn->checkpointedProjection = finalized->projection;
    turn->nextEventSeq = saturating_add(fin_seq, 1);
    turn->snapshotSeq = turn->publishedSeq = fin_seq;
    turn->timerArmed = false;
    turn->tailBytes = turn->pendingBytes = 0;
    turn->eventTail.clear();
    line = format_turn_log("finalize-ok", *turn, turn->finalizeRetryCount, written.duration_ms);
    if (succeeded)
      core->state.paused_queues.erase(conversation_id);
    else
      core->state.paused_queues.insert(conversation_id);
    for (auto& event : publish)
      start_drainer = enqueue_turn_emission(core->state, std::move(event), nullptr) || start_drainer;
    start_drainer = enqueue_turn_emission(core->state, finalized->event, done) || start_drainer;
  }
  if (start_drainer) spawn_emission_drainer(core, conversation_id);
  if (!abandoned) core->log(line);
  co_await done->notified();

  // Remove the turn; a successful one hands its conversation to the queue.
  {
    std::lock_guard lock(core->mutex);
    auto it = core->state.active_turns.find(conversation_id);
    if (it == core->state.active_turns.end() || it->second.taskId != task_id) co_return;
    core->state.active_turns.erase(it);
    if (abandoned) {
      // The conversation is gone: there is no queue left to pause or run.
      core->state.paused_queues.erase(conversation_id);
      co_return;
    }
    if (!succeeded) {
      core->state.paused_queues.insert(conversation_id);
      co_return;
    }
    core->state.paused_queues.erase(conversation_id);
    core->state.reservations.insert_or_assign(conversation_id, make_cancellation_signal());
  }
  auto resumed = co_await resume_pending_queue(core, conversation_id, finalized->projection.threadId);
  if (!resumed) {
    {
      std::lock_guard lock(core->mutex);
      core->state.paused_queues.insert(conversation_id);
    }
    core->log(fmt::format("pending-auto-activation-failed conversationId={} error={}", conversation_id,
                          resumed.error().display()));
  }
}

}  // namespace mirevak::turns::detail
