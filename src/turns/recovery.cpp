// Start-up recovery: no turn survives a restart, so every supervised turn
// the store still shows as unfinished is closed as "interrupted" from its
// last checkpoint, and its conversation's queue is paused until the user
// resumes it.

#include <fmt/format.h>

#include "records/record.h"
#include "turns/final_projection.h"
#include "turns/turn_supervisor.h"

namespace mirevak::turns {

namespace {

// Closes one unfinished task; every problem is logged and leaves the task
// for the next start.
void recover_task(TurnStore& store, TurnLogger& logger, const base::Clock& clock, const store::TaskStateRecord& row) {
  auto stored = store.get_turn_snapshot(row.task_id);
  if (!stored) {
    logger.log(
        fmt::format("orphan-recovery-snapshot-failed taskId={} error={}", row.task_id, stored.error().display()));
    return;
  }
  records::TurnProjection projection;
  // The read succeeded but found no snapshot, so the turn is closed from a fresh projection
  // holding just its ids.
  if (!*stored) {
    projection = records::new_turn_projection(row.task_id, row.conversation_id);
  } else {
    auto parsed = records::from_text<records::TurnProjection>((*stored)->projection_json);
    if (!parsed) {
      logger.log(
          fmt::format("orphan-recovery-projection-invalid taskId={} error={}", row.task_id, parsed.error().text()));
      return;
    }
    projection = std::move(*parsed);
    // A projection naming another task or conversation must not be written under this row's ids,
    // so the task is left untouched.
    if (projection.taskId != row.task_id || projection.conversationId != row.conversation_id) {
      logger.log(fmt::format("orphan-recovery-projection-identity-mismatch taskId={}", row.task_id));
      return;
    }
  }
  const std::uint64_t row_seq = row.last_event_seq < 0 ? 0 : static_cast<std::uint64_t>(row.last_event_seq);
  // Takes the larger sequence so it cannot move backwards: a projection at 12 with a row at 15
  // continues from 15. A negative stored value counts as 0.
  projection.eventSeq = std::max(projection.eventSeq, row_seq);
  // The row only fills gaps; ids already in the projection win.
  if (!projection.threadId && row.thread_id) projection.threadId = row.thread_id;
  if (!projection.turnId && row.turn_id) projection.turnId = row.turn_id;
  projection.status = "finalizing";
  // Clamps before the cast, because a sequence above INT64_MAX would turn negative in the signed
  // store column.
  const auto last = static_cast<std::int64_t>(std::min<std::uint64_t>(projection.eventSeq, INT64_MAX));
  // The "finalizing" state is stored before the final record is built and written. If this write
  // fails, the steps after it are skipped.
  if (auto marked = store.upsert_task_state(row.conversation_id, row.task_id, "finalizing", last, projection.threadId,
                                            projection.turnId);
      !marked) {
    logger.log(
        fmt::format("orphan-recovery-finalizing-failed taskId={} error={}", row.task_id, marked.error().display()));
    return;
  }
  // Builds the final record from the projection, with the current time as the end time;
  // finalize_codex_turn below stores it.
  auto finalized =
      finalize_turn_projection(projection, std::string(kStatusInterrupted), base::unix_millis(clock.now()));
  if (!finalized) {
    logger.log(
        fmt::format("orphan-recovery-prepare-failed taskId={} error={}", row.task_id, finalized.error().display()));
    return;
  }
  if (auto done = store.finalize_codex_turn(finalized->record); !done)
    logger.log(fmt::format("orphan-recovery-finalize-failed taskId={} error={}", row.task_id, done.error().display()));
}

}  // namespace

// Returns the conversations whose queue starts paused: those already stored as paused plus those
// with an unfinished turn. The two listings fail independently, so a failed pause listing does not
// stop the recovery.
std::set<std::string, std::less<>> recover_turns_at_startup(TurnStore& store, TurnLogger& logger,
                                                            const base::Clock& clock) {
  std::set<std::string, std::less<>> paused;
  if (auto ids = store.list_paused_conversation_ids(); ids)
    paused.insert(ids->begin(), ids->end());
  else
    logger.log(fmt::format("queue-pause-recovery-failed error={}", ids.error().display()));

  auto unfinished = store.list_unfinished_codex_tasks();
  if (!unfinished) {
    logger.log(fmt::format("orphan-recovery-list-failed error={}", unfinished.error().display()));
    // Without the list no task can be recovered, but the pauses read so far still count.
    return paused;
  }
  for (const auto& row : *unfinished) {
    // Paused before the recovery and whatever its outcome, so a task that could not be closed
    // still holds its queue back. Several tasks of one conversation collapse into one entry.
    paused.insert(row.conversation_id);
    recover_task(store, logger, clock, row);
  }
  return paused;
}

}  // namespace mirevak::turns
