// The state of a conversation's turn as the page attaches to it.

#include <fmt/format.h>

#include "base/text.h"
#include "records/record.h"
#include "turns/supervisor_core.h"
#include "turns/turn_supervisor.h"

namespace mirevak::turns {

using namespace detail;

namespace {

// `snapshot` stays empty for a live turn, whose projection comes from memory instead.
struct TerminalSnapshotRows {
  std::optional<store::TaskStateRecord> task;
  std::vector<store::PendingMessageRecord> pendingMessages;
  std::optional<store::TurnSnapshotRecord> snapshot;
};

// The store reads of one snapshot, the first error ending them.
Result<TerminalSnapshotRows> read_snapshot_rows(TurnStore& store, const std::string& conversation_id,
                                                const std::optional<std::string>& live_task_id) {
  TerminalSnapshotRows rows;
  if (live_task_id) {
    rows.task = MV_TRY(store.get_task_state(*live_task_id));
  } else {
    rows.snapshot = MV_TRY(store.get_latest_turn_snapshot(conversation_id));
    // Follows the task the snapshot names, so both rows describe the same turn; the latest task is
    // asked for only when there is no snapshot.
    rows.task = MV_TRY(rows.snapshot ? store.get_task_state(rows.snapshot->task_id)
                                     : store.get_latest_task_state(conversation_id));
  }
  rows.pendingMessages = MV_TRY(store.list_open_pending_messages(conversation_id));
  return rows;
}

}  // namespace

// Works in three steps: copy the live turn's state under the lock, read the store on the blocking
// pool without it, then merge the two. The id is trimmed once and used for both lookups.
asio::awaitable<Result<ConversationTurnSnapshot>> TurnSupervisor::load_terminal_snapshot(std::string conversation_id) {
  const std::string id(base::trim_unicode(conversation_id));
  ConversationTurnSnapshot answer;
  std::optional<std::string> live_task_id;
  {
    std::lock_guard lock(core_->mutex);
    auto& state = core_->state;
    if (auto it = state.active_turns.find(id); it != state.active_turns.end()) {
      live_task_id = it->second.taskId;
      // Takes the checkpointed copy together with its own sequence, not the newer running
      // projection, so content and sequence agree. Events after that checkpoint are not part of
      // the answer.
      answer.projection = it->second.checkpointedProjection;
      answer.snapshotSeq = answer.headEventSeq = it->second.snapshotSeq;
    }
    // Read in the same locked section as the turn, so both come from one moment. The block ends
    // before the first co_await, which must not happen with the mutex held.
    answer.queuePaused = state.paused_queues.contains(id);
  }
  // A placeholder error that the job overwrites with its result.
  Result<TerminalSnapshotRows> rows = fail(AppError::message(""));
  // Captures locals of this coroutine by reference, so the job must have ended before the co_await
  // below returns.
  auto job = [&] { rows = read_snapshot_rows(*core_->ports.store, id, live_task_id); };
  // Two failures are told apart: this one means the job threw, the next that a store read returned
  // an error.
  if (auto ran = co_await run_store_job(*core_, job); !ran) co_return fail(std::move(ran.error()));
  if (!rows) co_return fail(std::move(rows.error()));
  answer.pendingMessages = std::move(rows->pendingMessages);
  if (live_task_id) {
    answer.task = std::move(rows->task);
    co_return answer;
  }
  if (rows->snapshot) {
    const auto& snapshot = *rows->snapshot;
    // An unreadable stored projection is reported but does not lock the page
    // out of the conversation: the answer only carries its sequence.
    if (auto parsed = records::from_text<records::TurnProjection>(snapshot.projection_json); !parsed)
      core_->log(
          fmt::format("terminal-snapshot-projection-invalid taskId={} error=Codex terminal snapshot "
                      "deserialize failed: {}",
                      snapshot.task_id, parsed.error().text()));
    // A negative stored sequence counts as 0, since the cast would otherwise make it huge.
    answer.snapshotSeq = answer.headEventSeq =
        snapshot.snapshot_seq < 0 ? 0 : static_cast<std::uint64_t>(snapshot.snapshot_seq);
  }
  // With neither a live turn nor a snapshot, the answer holds just the pending messages and the
  // pause flag.
  co_return answer;
}

}  // namespace mirevak::turns
