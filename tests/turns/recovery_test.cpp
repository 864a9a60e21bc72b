// Start-up recovery of paused queues and turns cut off by a restart.

#include "records/record.h"
#include "turns/supervisor_harness.h"

namespace mirevak::turns::testing {
namespace {

class RecoveryTest : public SupervisorTest {
 protected:
  // Runs recovery directly on the store, without a supervisor. The result is the set of
  // conversations whose queues are to start paused.
  std::set<std::string, std::less<>> recover() { return recover_turns_at_startup(*store_, *logger_, clock_); }
};

TEST_F(RecoveryTest, RunningTaskWithoutSnapshotEndsInterrupted) {
  // The closing event takes the number after last_event_seq: 4 gives 5. A negative value counts as
  // 0, so -3 gives 1. Both tasks belong to "c1", which therefore appears once in the result.
  add_task("codex-turn-a", "running", "c1", "2025-01-01T00:00:00+00:00", 4);
  add_task("codex-turn-b", "starting", "c1", "2025-01-01T00:00:01+00:00", -3);
  auto paused = recover();
  EXPECT_EQ(paused, (std::set<std::string, std::less<>>{"c1"}));
  EXPECT_EQ(task_status("codex-turn-a"), "interrupted");
  EXPECT_EQ(text_of("SELECT last_event_seq FROM conversation_tasks WHERE task_id = 'codex-turn-a'"), "5");
  EXPECT_EQ(text_of("SELECT last_event_seq FROM conversation_tasks WHERE task_id = 'codex-turn-b'"), "1");
  EXPECT_EQ(text_of("SELECT codex_queue_paused FROM conversations WHERE id = 'c1'"), "1");
  // No snapshot existed before; recovery wrote one that agrees with the task row.
  auto projection = records::from_text<records::TurnProjection>(
      text_of("SELECT projection_json FROM conversation_turn_snapshots WHERE task_id = 'codex-turn-a'"));
  ASSERT_TRUE(projection);
  EXPECT_EQ(projection->status, "interrupted");
  EXPECT_EQ(projection->eventSeq, 5u);
  EXPECT_TRUE(logger_->lines().empty());
}

TEST_F(RecoveryTest, UnusableSnapshotsAreLoggedAndLeftForTheNextStart) {
  add_conversation("c2");
  add_task("codex-turn-a", "running", "c1");
  add_task("codex-turn-b", "running", "c2");
  // A well-formed projection that names another task. Together with the text that is not JSON it
  // covers both ways a snapshot can be unusable.
  auto foreign = records::new_turn_projection("codex-turn-other", "c1");
  sql("INSERT INTO conversation_turn_snapshots (task_id, conversation_id, snapshot_seq, projection_json, created_at,"
      " updated_at) VALUES ('codex-turn-a', 'c1', 1, '" +
      records::to_compact(foreign) + "', 't', 't'), ('codex-turn-b', 'c2', 1, 'not json', 't', 't')");
  auto paused = recover();
  // The tasks keep their status, but their conversations are paused all the same.
  EXPECT_EQ(paused, (std::set<std::string, std::less<>>{"c1", "c2"}));
  EXPECT_EQ(task_status("codex-turn-a"), "running");
  EXPECT_EQ(task_status("codex-turn-b"), "running");
  EXPECT_EQ(logger_->count_starting("orphan-recovery-projection-identity-mismatch taskId=codex-turn-a"), 1u);
  EXPECT_EQ(logger_->count_starting("orphan-recovery-projection-invalid taskId=codex-turn-b error="), 1u);
}

TEST_F(RecoveryTest, QueuedTaskIsTouchedOnlyWhenItsMessageLeftTheQueue) {
  add_pending({.client_request_id = "q1"});
  // A claimed message has left the queue, so nothing would start its task again and it is closed.
  // The message of "q1" still waits, and its task stays queued.
  add_pending({.client_request_id = "q2", .created_at = "2025-01-01T00:00:01+00:00", .status = "claimed"});
  recover();
  EXPECT_EQ(task_status("codex-turn-q1"), "queued");
  EXPECT_EQ(task_status("codex-turn-q2"), "interrupted");
}

TEST_F(RecoveryTest, StoreThatFailsEverythingStillStartsTheSupervisor) {
  sql("UPDATE conversations SET codex_queue_paused = 1 WHERE id = 'c1'");
  store_->fail_next("list_paused_conversation_ids", 1);
  store_->fail_next("list_unfinished_codex_tasks", 1);
  start();
  // The database row says paused, but the list that would have told the supervisor failed, so it
  // starts with the queue open. Each failure costs one log line.
  EXPECT_FALSE(supervisor_->view("c1").paused);
  EXPECT_EQ(logger_->lines(),
            (std::vector<std::string>{"queue-pause-recovery-failed error=SQLite 错误: disk I/O error",
                                      "orphan-recovery-list-failed error=SQLite 错误: disk I/O error"}));
}

TEST_F(RecoveryTest, RecoveredTurnPausesItsQueueUntilResumed) {
  add_task("codex-turn-a", "running", "c1");
  add_pending({.client_request_id = "q1", .created_at = "2025-01-02T00:00:00+00:00"});
  start();
  EXPECT_TRUE(supervisor_->view("c1").paused);
  // The pause holds back new messages too, although no turn is running.
  ASSERT_EQ(submit("r9")->disposition, "queued");
  EXPECT_TRUE(emitter_->events().empty());  // nothing is published for a recovered turn
  auto resumed = block(supervisor_->resume_queue("c1"));
  ASSERT_TRUE(resumed) << resumed.error().display();
  // The outer result tells whether the call worked, the inner one whether a message was started.
  // "q1" was waiting before "r9" and goes first.
  ASSERT_TRUE(*resumed);
  EXPECT_EQ((*resumed)->client_request_id, "q1");
  EXPECT_EQ(run(0)->request.cwd, "/work/p1");
}

}  // namespace
}  // namespace mirevak::turns::testing
