// Checkpoints: the live projection of a running turn stored as its snapshot
// row, and, once it is stored, the publication of every event it covers.

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "records/record.h"
#include "turns/supervisor_core.h"

namespace mirevak::turns::detail {

namespace {

// A missing thread or turn id is printed as nothing after its equals sign.
std::string format_log(std::string_view event, std::string_view task_id, const std::optional<std::string>& thread_id,
                       const std::optional<std::string>& turn_id, std::uint64_t snapshot_seq, std::uint64_t head_seq,
                       std::uint64_t tail_bytes, std::uint64_t retry_count, std::uint64_t duration_ms) {
  return fmt::format(
      "{} taskId={} threadId={} turnId={} snapshotSeq={} headEventSeq={} tailBytes={} retryCount={} durationMs={}",
      event, task_id, thread_id.value_or(""), turn_id.value_or(""), snapshot_seq, head_seq, tail_bytes, retry_count,
      duration_ms);
}

// Reads the request and not the live turn, so the numbers are those of the moment the checkpoint
// was made and no lock is needed.
std::string format_checkpoint_log(std::string_view event, const CheckpointRequest& r, std::uint64_t retry_count,
                                  std::uint64_t duration_ms) {
  return format_log(event, r.taskId, r.threadId, r.turnId, r.snapshotSeq, r.headEventSeq, r.tailBytes, retry_count,
                    duration_ms);
}

// Records "mirevak/codex/persistenceWarning"; it is published like any
// other recorded event.
void emit_persistence_warning(ActiveTurn& turn, std::int64_t now_ms) {
  // The caller holds the mutex. The numbers are read before the warning is recorded, so the head
  // given here does not count the warning itself.
  Json params = Json::object({{"retryCount", turn.checkpointRetryCount},
                              {"snapshotSeq", turn.snapshotSeq},
                              {"headEventSeq", turn.head_seq()}});
  (void)record_turn_event(turn, {std::string(kPersistenceWarningMethod), std::move(params), Json(nullptr), now_ms});
}

// Applies a stored checkpoint; false when the turn has moved on.
bool apply_stored_checkpoint(const Core& core, CheckpointRequest& request, std::uint64_t duration_ms) {
  // What must happen after the lock is released is gathered in these locals while it is held.
  std::vector<TurnEvent> publish;
  bool start_drainer = false;
  bool start_timer = false;
  std::shared_ptr<base::Watch<std::uint64_t>> acks;
  std::uint64_t acknowledged = 0;
  const auto log_line = format_checkpoint_log("checkpoint-ok", request, 0, duration_ms);
  {
    std::lock_guard lock(core->mutex);
    ActiveTurn* turn = core->state.turn_of(request.conversationId, request.taskId);
    // A different generation means a newer checkpoint has been made since, so this result must not
    // touch the turn.
    if (!turn || turn->checkpointGeneration != request.generation) return false;
    // Events are copied before the tail is trimmed and publishedSeq is raised. With publishedSeq
    // 4, a snapshot at 7 and a tail of 5 to 9, events 5, 6 and 7 are published while 8 and 9 stay.
    for (const auto& event : turn->eventTail)
      if (event.eventSeq > turn->publishedSeq && event.eventSeq <= request.snapshotSeq) publish.push_back(event);
    // Keeps snapshotSeq from going backwards.
    if (request.snapshotSeq >= turn->snapshotSeq) {
      turn->snapshotSeq = request.snapshotSeq;
      turn->publishedSeq = std::max(turn->publishedSeq, request.snapshotSeq);
      turn->checkpointedProjection = std::move(request.projection);
      while (!turn->eventTail.empty() && turn->eventTail.front().eventSeq <= turn->snapshotSeq)
        turn->eventTail.pop_front();
      std::uint64_t bytes = 0;
      for (const auto& event : turn->eventTail) bytes = saturating_add(bytes, turn_event_json_size(event));
      // The events left in the tail are exactly those the snapshot does not cover, so both
      // counters get the same sum.
      turn->tailBytes = turn->pendingBytes = bytes;
    }
    turn->checkpointInFlight = false;
    turn->acknowledgedGeneration = std::max(turn->acknowledgedGeneration, request.generation);
    turn->checkpointRetryCount = 0;
    turn->persistenceWarningSent = false;
    turn->tailSoftLimitLogged = turn->tailBytes > kTailSoftLimit;
    turn->lastCheckpointAt = core->ports.clock->steady_now();
    // Events that came in during the write need another checkpoint. The flag is set under the lock
    // so that a second timer is not started beside this one.
    if (turn->pendingBytes > 0 && !turn->finalizing && !turn->timerArmed) {
      turn->timerArmed = true;
      start_timer = true;
    }
    // The shared pointer keeps the watch alive if the turn ends once the lock is released.
    acks = turn->checkpointAcks;
    acknowledged = turn->acknowledgedGeneration;
    // The call stands left of the "||" so that it runs for each event; the other way round, the
    // first true would skip the remaining events.
    for (auto& event : publish)
      start_drainer = enqueue_turn_emission(core->state, std::move(event), nullptr) || start_drainer;
  }
  acks->send(acknowledged);
  core->log(log_line);
  if (start_drainer) spawn_emission_drainer(core, request.conversationId);
  if (start_timer) spawn_checkpoint_timer(core, request.conversationId, request.taskId, kCheckpointInterval);
  return true;
}

// Ends a checkpoint without storing it, so finalisation can go ahead.
void give_up_checkpoint(const Core& core, const CheckpointRequest& request) {
  std::shared_ptr<base::Watch<std::uint64_t>> acks;
  std::uint64_t acknowledged = 0;
  {
    std::lock_guard lock(core->mutex);
    ActiveTurn* turn = core->state.turn_of(request.conversationId, request.taskId);
    if (!turn || turn->checkpointGeneration != request.generation) return;
    turn->checkpointInFlight = false;
    turn->timerArmed = false;
    // Acknowledged although nothing was stored, so that a waiter for this generation can go on.
    // The snapshot position and the tail are left as they are, and nothing is published here.
    turn->acknowledgedGeneration = std::max(turn->acknowledgedGeneration, turn->checkpointGeneration);
    acks = turn->checkpointAcks;
    acknowledged = turn->acknowledgedGeneration;
  }
  acks->send(acknowledged);
}

// Tries the same request until it is stored, the turn is gone or replaced by a newer generation,
// or the checkpoint is given up. The JSON does not change between attempts, so later events wait
// for a later checkpoint.
asio::awaitable<void> checkpoint_turn(Core core, CheckpointRequest request) {
  for (;;) {
    {
      std::lock_guard lock(core->mutex);
      if (!core->state.turn_of(request.conversationId, request.taskId)) co_return;
    }
    const auto started = core->ports.clock->steady_now();
    // Starts as a failure. The job writes to it by reference, which works because this coroutine's
    // frame stays alive while the job is awaited.
    Result<store::TurnSnapshotRecord> saved = fail(AppError::message(""));
    auto job = [&] {
      saved = core->ports.store->save_turn_snapshot(request.taskId, request.conversationId, to_i64(request.snapshotSeq),
                                                    request.projectionJson);
    };
    if (auto ran = co_await run_store_job(*core, job); !ran) saved = fail(std::move(ran.error()));
    const auto duration = elapsed_ms(started, core->ports.clock->steady_now());
    if (saved) {
      apply_stored_checkpoint(core, request, duration);
      co_return;
    }

    // Tells a deleted conversation, where retrying is pointless, from a failed write. It visits
    // the store, so it runs before the mutex is taken.
    const bool gone = co_await conversation_gone(*core, request.conversationId);
    bool give_up = false;
    bool finalizing = false;
    std::uint64_t retry_count = 0;
    std::shared_ptr<std::stop_source> wakeup;
    std::string line;
    {
      std::lock_guard lock(core->mutex);
      ActiveTurn* turn = core->state.turn_of(request.conversationId, request.taskId);
      // The turn may have ended or moved on during the two awaits, so it is looked up again.
      if (!turn || turn->checkpointGeneration != request.generation) co_return;
      retry_count = ++turn->checkpointRetryCount;
      if (gone) turn->storeGone = true;
      // The third failure in a row sends the warning, once; a stored checkpoint resets both the
      // count and the flag.
      if (retry_count >= 3 && !turn->persistenceWarningSent && !gone) {
        turn->persistenceWarningSent = true;
        emit_persistence_warning(*turn, core->now_millis());
      }
      finalizing = turn->finalizing;
      // A finalizing turn still gets its attempts up to the warning, while a running turn keeps
      // trying as long as its conversation exists.
      give_up = gone || (finalizing && turn->persistenceWarningSent);
      wakeup = turn->checkpointWakeup;
      line = format_checkpoint_log("checkpoint-failed", request, retry_count, duration);
    }
    core->log(line);
    if (give_up) {
      give_up_checkpoint(core, request);
      co_return;
    }
    // Finalization is waiting for this checkpoint, so the next attempt follows without a pause.
    if (finalizing) continue;
    // Failures 1, 2 and 3 use entries 0, 1 and 2, and later ones stay at 2. The count is at least
    // 1 here, so the subtraction cannot wrap.
    const auto wait = kWriteBackoff[std::min<std::uint64_t>(retry_count - 1, 2)];
    // The token lets the wait be cut short through the turn's checkpointWakeup.
    co_await core->ports.backoff->sleep(wait, wakeup->get_token());
  }
}

asio::awaitable<void> checkpoint_timer_task(Core core, std::string conversation_id, std::string task_id,
                                            std::chrono::milliseconds delay) {
  co_await core->ports.debounce->sleep(delay);
  std::optional<CheckpointRequest> request;
  {
    std::lock_guard lock(core->mutex);
    ActiveTurn* turn = core->state.turn_of(conversation_id, task_id);
    if (!turn) co_return;
    // Disarmed before the test, so that a new timer can be armed even when this one starts no
    // checkpoint.
    turn->timerArmed = false;
    // The test and the new generation share one lock, which keeps two checkpoints from being
    // started at once.
    if (!turn->finalizing && !turn->checkpointInFlight && !turn->storeGone && turn->pendingBytes > 0)
      request = next_checkpoint_generation(*turn);
  }
  if (request) spawn_checkpoint(core, std::move(*request));
}

}  // namespace

std::string format_turn_log(std::string_view event, const ActiveTurn& turn, std::uint64_t retry_count,
                            std::uint64_t duration_ms) {
  return format_log(event, turn.taskId, turn.projection.threadId, turn.projection.turnId, turn.snapshotSeq,
                    turn.head_seq(), turn.tailBytes, retry_count, duration_ms);
}

// The caller holds the mutex and must spawn the returned request, since the turn now counts as
// having a checkpoint in flight. Raising the generation also makes the results of earlier requests
// void.
CheckpointRequest next_checkpoint_generation(ActiveTurn& turn) {
  turn.checkpointInFlight = true;
  if (turn.checkpointGeneration == UINT64_MAX) {
    fmt::print(stderr, "checkpoint generation overflow\n");
    std::abort();
  }
  ++turn.checkpointGeneration;
  CheckpointRequest request;
  request.taskId = turn.taskId;
  request.conversationId = turn.conversationId;
  // A copy, so events applied during the write do not change what is being stored.
  request.projection = turn.projection;
  try {
    request.projectionJson = records::to_compact(request.projection);
  } catch (const std::exception&) {
    request.projectionJson = "{}";
  }
  request.threadId = request.projection.threadId;
  request.turnId = request.projection.turnId;
  request.generation = turn.checkpointGeneration;
  // Taken from the copied projection, so the sequence number matches the JSON stored with it.
  request.snapshotSeq = request.projection.eventSeq;
  request.headEventSeq = turn.head_seq();
  request.tailBytes = turn.tailBytes;
  return request;
}

// The coroutine takes its arguments by value, so they outlive this call.
void spawn_checkpoint(const Core& core, CheckpointRequest request) {
  core->runtime.spawn(checkpoint_turn(core, std::move(request)));
}

void spawn_checkpoint_timer(const Core& core, const std::string& conversation_id, const std::string& task_id,
                            std::chrono::milliseconds delay) {
  core->runtime.spawn(checkpoint_timer_task(core, conversation_id, task_id, delay));
}

}  // namespace mirevak::turns::detail
